/*
 * Finds a picture's time by trying sources in turn and turning the first usable one into
 * nanoseconds since the epoch. The bytes gathered from the file are routed by signature to a PNG
 * chunk walk, a WebP chunk walk or Exiv2's image reader. Date text found there goes through
 * parseStamp, and its fields, like those from file names, end in timeOf. Failure travels up as an
 * empty optional, which lets the next source have its turn. Batch reading shares one cache among
 * several threads, so the cache locks and the Exiv2 set-up comes before the threads start.
 */
#include "core/CaptureTime.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

namespace capture {

namespace {

constexpr std::int64_t kNanosecondsPerMs = 1000000;

// Each byte is widened to unsigned before its shift, as a byte of 128 or more moved up 24 places
// would not fit a signed int. PNG stores its lengths this way: 00 00 00 0D is 13.
std::uint32_t bigEndian32(const unsigned char* at)
{
    return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8)
        | std::uint32_t(at[3]);
}

// RIFF, the container of WebP, stores its lengths lowest byte first: 0D 00 00 00 is 13.
std::uint32_t littleEndian32(const unsigned char* at)
{
    return (std::uint32_t(at[3]) << 24) | (std::uint32_t(at[2]) << 16) | (std::uint32_t(at[1]) << 8)
        | std::uint32_t(at[0]);
}

// Reading through unsigned char keeps bytes above 127 from turning negative in the shifts. The
// pointer owns nothing and lasts only as long as the text behind the view.
const unsigned char* bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

bool isPng(std::string_view bytes)
{
    // For input shorter than eight bytes substr gives a shorter view, which compares unequal, so
    // no size check is needed.
    return bytes.substr(0, 8) == kPngSignature;
}

bool isWebP(std::string_view bytes)
{
    // The size check must come first: substr throws when its start lies beyond the end. Bytes 4 to
    // 7 hold the RIFF size and are not compared.
    return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
}

// A time from its fields; nanoseconds from a fraction's digits; the local time without an
// offset. Nothing for fields that make no date.
std::optional<std::int64_t> timeOf(int year, int month, int day, int hour, int minute, int second,
    std::string_view fraction, std::optional<int> offsetSeconds)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // An all-zero stamp, as a camera without a set clock may write, ends here, as do 24:00:00 and
    // a second of 60.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // With an offset the fields are the clock at that offset: 1970-01-01 09:00:00 at 32400 seconds
    // gives 0. Without one the machine's own zone decides.
    const QDateTime moment = offsetSeconds
        ? QDateTime(date, time, Qt::OffsetFromUTC, *offsetSeconds)
        : QDateTime(date, time);
    // Nanoseconds since the epoch hold the years 1678 to 2261; a time outside is no time.
    constexpr std::int64_t kMostMs
        = std::numeric_limits<std::int64_t>::max() / kNanosecondsPerMs - 1000;
    // The limit is checked in milliseconds, before the multiplication that could overflow. The
    // 1000 taken off it leaves a second of room for the fraction added below.
    if (!moment.isValid() || std::abs(moment.toMSecsSinceEpoch()) > kMostMs)
        return std::nullopt;
    std::int64_t nanoseconds = moment.toMSecsSinceEpoch() * kNanosecondsPerMs;
    // The first digit counts tenths of a second, so digits are weighted from the left: "551" adds
    // 551,000,000 and "03" adds 30,000,000. Digits past the ninth are ignored, and the first
    // character that is no digit ends the fraction without rejecting the time.
    std::int64_t scale = 100000000;
    for (std::size_t at = 0; at < fraction.size() && at < 9; ++at, scale /= 10) {
        if (fraction[at] < '0' || fraction[at] > '9')
            break;
        nanoseconds += (fraction[at] - '0') * scale;
    }
    return nanoseconds;
}

// Digits of text from at, count of them, as a number; -1 where one is not a digit.
int digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    // Text that ends too early gives the same -1 as a wrong character, so callers need only one
    // test.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "+09:00", "-05:30" or "Z"; nothing for anything else.
std::optional<int> offsetOf(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (text == "Z")
        return 0;
    // The length is tested before the characters are indexed. Anything after the sixth character
    // is ignored.
    if (text.size() < 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':')
        return std::nullopt;
    const int hours = digitsAt(text, 1, 2);
    const int minutes = digitsAt(text, 4, 2);
    if (hours < 0 || minutes < 0 || hours > 14 || minutes > 59)
        return std::nullopt;
    // The sign applies to hours and minutes together: "-05:30" is -(18000 + 1800), or -19800, not
    // -18000 + 1800.
    const int seconds = hours * 3600 + minutes * 60;
    return text[0] == '-' ? -seconds : seconds;
}

// EXIF's "YYYY:MM:DD HH:MM:SS", and XMP's "YYYY-MM-DDTHH:MM:SS[.fff][zone]".
std::optional<CaptureTime> parseStamp(
    std::string_view text, std::string_view subSeconds, std::optional<int> offset)
{
    if (text.size() < 19)
        return std::nullopt;
    // Only the digit positions are read, not the separators between them. That is how one parser
    // takes both the colons of EXIF and the dashes and "T" of XMP.
    const int fields[6] = { digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2),
        digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2) };
    if (std::any_of(std::begin(fields), std::end(fields), [](int field) { return field < 0; }))
        return std::nullopt;
    std::string_view rest = text.substr(19);
    // A fraction within the text replaces the one passed in. It is cut off here so that what
    // remains can be read as a zone: ".25+09:00" leaves "25" and "+09:00".
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            ++digits;
        subSeconds = rest.substr(0, digits);
        rest.remove_prefix(digits);
    }
    // An offset given by the caller wins over a zone in the text. A remainder that is no zone
    // leaves the offset empty, and the stamp then counts as local time.
    if (!offset && !rest.empty())
        offset = offsetOf(rest);
    const auto time = timeOf(
        fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], subSeconds, offset);
    if (!time)
        return std::nullopt;
    // The offset is already worked into the time; it is kept as well so the clock at the place of
    // capture can be shown again.
    return CaptureTime { *time, Source::Metadata, offset };
}

std::optional<CaptureTime> exifTime(const Exiv2::ExifData& exif)
{
    // A missing tag becomes an empty string. For the fraction that means no digits and for the
    // offset no zone, so only the date tag is required.
    const auto text = [&](const char* key) -> std::string {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        return found == exif.end() ? std::string() : found->toString();
    };
    const std::string stamp = text("Exif.Photo.DateTimeOriginal");
    if (stamp.empty())
        return std::nullopt;
    return parseStamp(stamp, text("Exif.Photo.SubSecTimeOriginal"),
        offsetOf(text("Exif.Photo.OffsetTimeOriginal")));
}

std::optional<CaptureTime> xmpTime(const Exiv2::XmpData& xmp)
{
    for (const char* key : { "Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated" }) {
        const auto found = xmp.findKey(Exiv2::XmpKey(key));
        if (found == xmp.end())
            continue;
        // A property that is present but does not parse does not end the search; the next key is
        // still tried.
        if (const auto time = parseStamp(found->toString(), {}, std::nullopt))
            return time;
    }
    return std::nullopt;
}

std::optional<CaptureTime> timeOfExifBlock(std::string_view block)
{
    // Some writers keep the JPEG segment's "Exif\0\0" before the TIFF header.
    if (block.substr(0, 6) == std::string_view("Exif\0\0", 6))
        block.remove_prefix(6);
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, bytesOf(block), static_cast<std::uint32_t>(block.size()));
    return exifTime(exif);
}

std::optional<CaptureTime> timeOfXmpPacket(std::string_view packet)
{
    Exiv2::XmpData xmp;
    // The decoder reports an unreadable packet by a non-zero result, which becomes "no time" here.
    if (Exiv2::XmpParser::decode(xmp, std::string(packet)) != 0)
        return std::nullopt;
    return xmpTime(xmp);
}

// An iTXt chunk's text when it is an uncompressed XMP packet.
std::optional<std::string_view> xmpOfITxt(std::string_view data)
{
    constexpr std::string_view keyword("XML:com.adobe.xmp\0", 18);
    // The keyword is 18 bytes with its closing zero, and two more must follow: the compression
    // flag, tested next, and the compression method.
    if (data.substr(0, keyword.size()) != keyword || data.size() < keyword.size() + 2)
        return std::nullopt;
    if (data[keyword.size()] != 0)
        return std::nullopt; // compressed
    std::string_view rest = data.substr(keyword.size() + 2);
    // The language tag and the translated keyword, each ended by a zero byte.
    for (int field = 0; field < 2; ++field) {
        const std::size_t end = rest.find('\0');
        if (end == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(end + 1);
    }
    return rest;
}

// The chunks of a PNG held in bytes: their type and data.
template <typename OnChunk> void forEachPngChunk(std::string_view bytes, OnChunk onChunk)
{
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum. A 13-byte
    // chunk at 8 therefore puts the next one at 8 + 8 + 13 + 4 = 33.
    std::size_t at = kPngSignature.size();
    while (at + 8 <= bytes.size()) {
        const std::uint32_t length = bigEndian32(bytesOf(bytes) + at);
        const std::string_view type = bytes.substr(at + 4, 4);
        // The loop condition guarantees that at + 8 fits, so the subtraction cannot wrap. A length
        // reaching past the end stops the walk, and chunks already handed over keep their effect.
        if (length > bytes.size() - at - 8)
            return;
        if (!onChunk(type, bytes.substr(at + 8, length)) || type == "IEND")
            return;
        at += 8 + std::size_t(length) + 4;
    }
}

std::optional<CaptureTime> pngTime(std::string_view bytes)
{
    std::optional<CaptureTime> exif;
    std::optional<CaptureTime> xmp;
    std::optional<CaptureTime> modified;
    // Chunks may come in different orders, so the walk collects one time of each kind and the
    // choice is made afterwards. A chunk that yields no time leaves its slot empty for a later one
    // of the same type.
    forEachPngChunk(bytes, [&](std::string_view type, std::string_view data) {
        if (type == "eXIf" && !exif)
            exif = timeOfExifBlock(data);
        else if (type == "iTXt" && !xmp) {
            if (const auto packet = xmpOfITxt(data))
                xmp = timeOfXmpPacket(*packet);
        } else if (type == "tIME" && data.size() == 7 && !modified) {
            // The year takes two bytes, high byte first: 07 E8 is 7 * 256 + 232 = 2024. The other
            // fields take one byte each.
            const auto* at = bytesOf(data);
            // The chunk keeps the time in UTC, a rule of the format rather than the zone the
            // picture was made in: it is shown as the local time, as a modification time is.
            if (const auto time
                = timeOf((at[0] << 8) | at[1], at[2], at[3], at[4], at[5], at[6], {}, 0))
                modified = CaptureTime { *time };
        }
        return true;
    });
    // The order of this list is the order of preference: the EXIF and XMP capture times come
    // before the tIME chunk, which records a last change.
    for (auto time : { exif, xmp, modified })
        if (time) {
            // The parsers mark their result as Metadata; it is relabelled so that times from a PNG
            // report that source. An offset found with the time stays.
            time->source = Source::Png;
            return time;
        }
    return std::nullopt;
}

std::optional<CaptureTime> webPTime(std::string_view bytes)
{
    std::optional<CaptureTime> exif;
    std::optional<CaptureTime> xmp;
    // The chunks start after the 12 bytes of "RIFF", the size and "WEBP".
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string_view type = bytes.substr(at, 4);
        const std::uint32_t length = littleEndian32(bytesOf(bytes) + at + 4);
        if (length > bytes.size() - at - 8)
            break;
        const std::string_view data = bytes.substr(at + 8, length);
        if (type == "EXIF" && !exif)
            exif = timeOfExifBlock(data);
        else if (type == "XMP " && !xmp)
            xmp = timeOfXmpPacket(data);
        // RIFF pads data of odd length with one byte that the length does not count: 5 bytes of
        // data advance by 8 + 5 + 1 = 14. Without it each later header would be read one byte off.
        at += 8 + std::size_t(length) + (length & 1);
    }
    // EXIF wins over XMP wherever the two chunks stand in the file.
    return exif ? exif : xmp;
}

std::optional<CaptureTime> imageTime(std::string_view bytes)
{
    const auto image = Exiv2::ImageFactory::open(bytesOf(bytes), static_cast<long>(bytes.size()));
    if (!image.get())
        return std::nullopt;
    // Opening only recognises the format; the EXIF and XMP data are empty until this call has
    // filled them.
    image->readMetadata();
    const std::optional<CaptureTime> time = exifTime(image->exifData());
    return time ? time : xmpTime(image->xmpData());
}

// The library is set up once: its XMP toolkit before any thread uses it, its warnings
// silenced (a damaged file is an ordinary case here), the ISO media formats enabled.
void prepareLibrary()
{
    static std::once_flag once;
    // A thread that arrives while another is still in the set-up waits here until it is complete,
    // so none goes on to parse too early.
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
    });
}

// Reads a PNG's or WebP's chunks from file, keeping those of kept types in out and passing
// over the rest, at most budget bytes read in all.
template <typename Header, typename Keep>
void copyChunks(QFile& file, std::size_t budget, std::string& out, Header header, Keep keep)
{
    char chunkHeader[8];
    while (budget >= 8 && file.read(chunkHeader, 8) == 8) {
        budget -= 8;
        // The header function gives the type, the data length and the trailing bytes to take
        // along: a PNG checksum or a WebP pad byte. The type is a view into chunkHeader and holds
        // only until the next header is read.
        const auto [type, length, skip] = header(reinterpret_cast<unsigned char*>(chunkHeader));
        if (keep(type) && length <= budget) {
            out.append(chunkHeader, 8);
            const std::size_t at = out.size();
            out.resize(at + length + skip);
            if (file.read(out.data() + at, static_cast<qint64>(length + skip))
                != static_cast<qint64>(length + skip)) {
                // A chunk cut short is taken out again together with its 8 header bytes, so out
                // ends on a whole chunk.
                out.resize(at - 8);
                return;
            }
            // A chunk that is passed over costs only its 8 header bytes, which is how metadata
            // behind large image data is still reached.
            budget -= length + skip;
        } else if (type == "IEND" || !file.seek(file.pos() + qint64(length) + qint64(skip)))
            return;
    }
}

} // namespace

QString SourceWord(Source source)
{
    switch (source) {
    case Source::Metadata:
        return QStringLiteral("EXIF");
    case Source::Png:
        return QStringLiteral("PNG");
    case Source::Name:
        return QStringLiteral("名前");
    case Source::Modified:
        break;
    }
    // Modified leaves the switch to arrive here. With no default label, the compiler can warn when
    // a new source is added without a word.
    return QStringLiteral("更新");
}

// The leading bytes choose the reader, not the file's name, so a picture with the wrong extension
// is still read correctly.
std::optional<CaptureTime> TimeFromMetadata(std::string_view bytes)
{
    prepareLibrary();
    // The library throws on damaged data; here, and only here, that becomes "no time".
    try {
        if (isPng(bytes))
            return pngTime(bytes);
        if (isWebP(bytes))
            return webPTime(bytes);
        return imageTime(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string ReadMetadataBytes(const std::string& path, std::size_t mostBytes)
{
    QFile file(QString::fromStdString(path));
    // Only a regular file: opening a pipe or a device could wait for ever.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    // Twelve bytes are enough to recognise either chunked format: PNG needs 8 and WebP 12. The
    // string is then cut to what was really read, with a failed read's -1 counted as 0.
    std::string front(std::min<std::size_t>(mostBytes, 12), '\0');
    front.resize(static_cast<std::size_t>(
        std::max<qint64>(0, file.read(front.data(), static_cast<qint64>(front.size())))));
    if (isPng(front)) {
        // The metadata chunks may follow the image data: the rest is passed over.
        std::string out(kPngSignature);
        // The 12 bytes already read include the first 4 of the first chunk, so reading goes back
        // to just behind the signature.
        file.seek(qint64(kPngSignature.size()));
        copyChunks(
            file, mostBytes - std::min(mostBytes, front.size()), out,
            [](const unsigned char* at) {
                return std::tuple(std::string_view(reinterpret_cast<const char*>(at) + 4, 4),
                    std::size_t(bigEndian32(at)), std::size_t(4));
            },
            [](std::string_view type) {
                return type == "eXIf" || type == "iTXt" || type == "tIME";
            });
        // A closing IEND chunk with length 0 and its fixed checksum ends the assembled file, as
        // the copy leaves out the original's.
        out.append(std::string_view("\0\0\0\0IEND\xae\x42\x60\x82", 12));
        return out;
    }
    if (isWebP(front)) {
        // The file already stands at byte 12, where the chunks begin, so no seek is needed. The
        // copied RIFF size still describes the whole file; webPTime does not read it.
        std::string out = front;
        copyChunks(
            file, mostBytes - std::min(mostBytes, front.size()), out,
            [](const unsigned char* at) {
                const std::size_t length = littleEndian32(at + 4);
                return std::tuple(
                    std::string_view(reinterpret_cast<const char*>(at), 4), length, length & 1);
            },
            [](std::string_view type) { return type == "EXIF" || type == "XMP "; });
        return out;
    }
    const std::size_t have = front.size();
    // The buffer grows to the full limit and the read continues behind the bytes already held,
    // then it shrinks to what arrived. A file shorter than the limit is returned whole.
    front.resize(std::max(mostBytes, have));
    const qint64 more = file.read(front.data() + have, static_cast<qint64>(front.size() - have));
    front.resize(have + static_cast<std::size_t>(std::max<qint64>(0, more)));
    return front;
}

std::optional<std::int64_t> TimeFromName(std::string_view name)
{
    // The names capture tools write, each with the example it was made from. Groups: year,
    // month, day, hour, minute, second, and a fraction where the tool writes one.
    static const QRegularExpression patterns[] = {
        // Steam: 20230101123456_1.jpg
        QRegularExpression(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})_\d+\.)")),
        // Switch: 2023010112345600-<id>.jpg
        QRegularExpression(
            QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})\d{2}-[0-9A-Fa-f]+\.)")),
        // PlayStation: Game_20230101103728.jpg
        QRegularExpression(QStringLiteral(R"(_(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})\.)")),
        // VRChat: VRChat_2023-10-01_03-01-18.551_2560x1440.png
        QRegularExpression(
            QStringLiteral(R"(VRChat_(\d{4})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{2})\.(\d{3}))")),
        // OBS: Screenshot 2024-05-01 12-00-00.png
        QRegularExpression(QStringLiteral(R"((\d{4})-(\d{2})-(\d{2}) (\d{2})-(\d{2})-(\d{2}))")),
        // NVIDIA: Game 2024.01.15 - 21.43.12.03.png
        QRegularExpression(
            QStringLiteral(R"((\d{4})\.(\d{2})\.(\d{2}) - (\d{2})\.(\d{2})\.(\d{2})\.(\d{2}))")),
    };
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // The order matters, since the first pattern that gives a valid date wins. A match such as
    // month 13 is turned down by timeOf and the later patterns are still tried.
    for (const QRegularExpression& pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.hasMatch())
            continue;
        int fields[6];
        for (int group = 0; group < 6; ++group)
            fields[group] = match.captured(group + 1).toInt();
        // Patterns without a seventh group give an empty string here, so no fraction. "551"
        // becomes 551 ms and "03" becomes 30 ms, as the digits are decimals of a second.
        const std::string fraction = match.captured(7).toStdString();
        if (const auto time = timeOf(fields[0], fields[1], fields[2], fields[3], fields[4],
                fields[5], fraction, std::nullopt))
            return time;
    }
    return std::nullopt;
}

CaptureTime ReadCaptureTime(const std::string& path, const std::string& name,
    const platform::FileIdentity& identity, std::size_t mostBytes)
{
    // The file is opened first even when its name holds a date, because metadata takes precedence
    // over the name.
    if (const auto time = TimeFromMetadata(ReadMetadataBytes(path, mostBytes)))
        return *time;
    if (const auto time = TimeFromName(name))
        return { *time, Source::Name };
    // This last source needs no parsing, so there is always an answer. The value is used as it
    // stands and must be nanoseconds since the epoch.
    return { identity.modified, Source::Modified };
}

// Size and modification time are part of the key, so a file changed in either is looked up afresh.
// Its former entry stays in the map until clear. The order must match the Key tuple, whose
// like-typed members would swap unnoticed.
Cache::Key Cache::keyOf(const platform::FileIdentity& identity)
{
    return { identity.device, identity.inode, identity.size, identity.modified };
}

std::optional<CaptureTime> Cache::find(const platform::FileIdentity& identity) const
{
    const std::lock_guard lock(m_lock);
    const auto found = m_times.find(keyOf(identity));
    if (found == m_times.end())
        return std::nullopt;
    // The copy is made while the lock is held, so the result stays good when another thread clears
    // the map.
    return found->second;
}

void Cache::put(const platform::FileIdentity& identity, const CaptureTime& time)
{
    const std::lock_guard lock(m_lock);
    m_times[keyOf(identity)] = time;
}

void Cache::clear()
{
    const std::lock_guard lock(m_lock);
    m_times.clear();
}

CaptureTime ReadThroughCache(const std::string& folder, const std::string& name, Cache& cache)
{
    const std::string path = folder + name;
    // A file that cannot be looked at has no identity to be kept by.
    const platform::FileIdentity identity
        = platform::IdentityOf(path).value_or(platform::FileIdentity {});
    // Inode 0 stands for a file without identity. Such files would all share one key, so they are
    // neither taken from the cache nor put into it.
    if (const auto kept = cache.find(identity); kept && identity.inode != 0)
        return *kept;
    // No lock is held during the read, so slow files do not hold up other threads. Two threads may
    // read the same new file at once; the later put then replaces the earlier one.
    const CaptureTime time = ReadCaptureTime(path, name, identity);
    if (identity.inode != 0)
        cache.put(identity, time);
    return time;
}

std::vector<CaptureTime> ReadCaptureTimes(const std::string& folder,
    const std::vector<std::string>& names, Cache& cache,
    const std::function<bool(int done, int total)>& progress, int progressIntervalMs)
{
    prepareLibrary();
    // The results have their full size before any thread starts. Each thread writes only to the
    // slots it has drawn, so they need no lock and keep the order of names.
    std::vector<CaptureTime> times(names.size());
    std::atomic<std::size_t> next = 0;
    std::atomic<int> done = 0;
    std::atomic<bool> stop = false;
    std::mutex lock;
    std::condition_variable finished;
    int working = 0;
    const auto work = [&] {
        // The shared counter hands each index to one thread. The stop flag is looked at between
        // files, so a read under way is finished first.
        for (std::size_t index; !stop && (index = next++) < names.size();) {
            times[index] = ReadThroughCache(folder, names[index], cache);
            ++done;
        }
        // The count changes under the lock that the waiting thread tests it with, so the last
        // reader's signal cannot be missed.
        const std::lock_guard hold(lock);
        if (--working == 0)
            finished.notify_all();
    };
    // Several readers: the time goes to waiting for the disk and to the library's parse.
    const unsigned readers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // This is set before the first thread starts, as a quick reader could otherwise count down
    // from 0 and the wait would not see the true number.
    working = static_cast<int>(readers);
    std::vector<std::thread> threads;
    for (unsigned reader = 0; reader < readers; ++reader)
        threads.emplace_back(work);
    const int total = static_cast<int>(names.size());
    // The caller's thread only reports, so its window stays answerable.
    for (std::unique_lock hold(lock); working > 0;) {
        if (finished.wait_for(
                hold, std::chrono::milliseconds(progressIntervalMs), [&] { return working == 0; }))
            break;
        // The lock is released during the callback so readers can finish meanwhile, however long
        // it takes.
        hold.unlock();
        // After a false answer the loop keeps waiting for the readers, so progress may be called
        // again; a later true does not undo the stop. Work that ends within the first interval is
        // not reported at all.
        if (progress && !progress(done, total))
            stop = true;
        hold.lock();
    }
    // The readers use local variables of this function by reference, so they must all have ended
    // before it returns.
    for (std::thread& thread : threads)
        thread.join();
    // A stop discards even complete results. An empty list of names also gives an empty result, so
    // the caller has to tell the two apart itself.
    if (stop)
        return {};
    return times;
}

} // namespace capture

#pragma GCC diagnostic pop
