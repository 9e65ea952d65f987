/*
 * Draws the direction icon at 16 by 16 pixels and judges it by the alpha of its pixels. One test
 * takes the bounding box of the ink in each listed mode and state, to find an arrow that is cut
 * off or too small; the other counts the ink along two rows to tell which way the arrow points.
 */
#include "app/ButtonPictures.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// The rows and columns that hold ink.
QRect InkBounds(const QImage& image)
{
    // A null rectangle united with a pixel gives that pixel, so no first case is needed. A blank
    // picture returns the null rectangle, which fails both the containment and the height check.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

TEST(ButtonPictures, EveryDirectionPictureShowsItsArrowWhole)
{
    struct Picture {
        const char* name;
        QIcon icon;
        QIcon::Mode mode;
        QIcon::State state;
    };
    const Picture pictures[] = {
        { "direction up", pictures::Direction(), QIcon::Normal, QIcon::Off },
        { "direction up, pressed", pictures::Direction(), QIcon::Active, QIcon::Off },
        { "direction up, disabled", pictures::Direction(), QIcon::Disabled, QIcon::Off },
        { "direction down", pictures::Direction(), QIcon::Normal, QIcon::On },
        { "direction down, pressed", pictures::Direction(), QIcon::Active, QIcon::On },
        { "direction down, disabled", pictures::Direction(), QIcon::Disabled, QIcon::On },
    };
    // Shrunk by one on each side below, this leaves columns and rows 1 to 14 for the ink.
    const QRect inside(0, 0, 16, 16);
    for (const Picture& picture : pictures) {
        const QImage image = picture.icon.pixmap(QSize(16, 16), picture.mode, picture.state)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        // The bounds and limits below are in pixels, so they hold only for a picture of exactly
        // this size.
        ASSERT_EQ(image.size(), QSize(16, 16)) << picture.name;
        const QRect ink = InkBounds(image);
        // Ink on an edge row or column is where a cut-off arrow shows.
        EXPECT_TRUE(inside.adjusted(1, 1, -1, -1).contains(ink))
            << picture.name << ": ink at " << ink.x() << "," << ink.y() << " " << ink.width() << "x"
            << ink.height();
        EXPECT_GE(ink.height(), 11) << picture.name;
    }
}

TEST(ButtonPictures, TheDirectionPointsUpWhileUpAndDownWhileDown)
{
    const auto inkRow = [](QIcon::State state, int row) {
        const QImage image = pictures::Direction()
                                 .pixmap(QSize(16, 16), QIcon::Normal, state)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        // Only pixels more than half opaque count, so faint smoothed edges do not widen the shaft.
        int inked = 0;
        for (int x = 0; x < 16; ++x)
            inked += qAlpha(image.pixel(x, row)) > 128 ? 1 : 0;
        return inked;
    };
    // The head is wide, the shaft narrow.
    EXPECT_GT(inkRow(QIcon::Off, 5), inkRow(QIcon::Off, 10));
    // The picture for On is the other way up: row 10 crosses the head and row 5 the shaft.
    EXPECT_GT(inkRow(QIcon::On, 10), inkRow(QIcon::On, 5));
}

} // namespace
