// The least a program can be that starts Qt Core and lists a folder: the batch mode's start-up
// is measured beside it.

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    const QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    for (const QString& name : QDir(QString::fromLocal8Bit(argv[1])).entryList(QDir::Files))
        std::puts(name.toLocal8Bit().constData());
    return 0;
}
