// SPDX-License-Identifier: MIT
// capture-compare A B: compares two pictures pixel for pixel, alpha ignored.
// Prints "same WxH", "differ WxH N" (N pixels differ) or "sizes WxH WxH";
// exits 0 when the pictures agree, 1 when they do not, 2 when one cannot be read.
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <cstdio>
#include <cstring>

namespace {

QImage load(const char *path)
{
    QImageReader reader(QString::fromLocal8Bit(path));
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: capture-compare A B\n");
        return 2;
    }
    QImage a = load(argv[1]);
    const QImage b = load(argv[2]);
    if (a.isNull() || b.isNull()) {
        std::fprintf(stderr, "capture-compare: cannot read %s\n", a.isNull() ? argv[1] : argv[2]);
        return 2;
    }
    if (a.size() != b.size()) {
        std::printf("sizes %dx%d %dx%d\n", a.width(), a.height(), b.width(), b.height());
        return 1;
    }
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        if (std::memcmp(rowA, rowB, size_t(a.width()) * 4) == 0)
            continue;
        for (int x = 0; x < a.width(); ++x)
            differing += (rowA[x] & 0xffffff) != (rowB[x] & 0xffffff);
    }
    if (differing == 0) {
        std::printf("same %dx%d\n", a.width(), a.height());
        return 0;
    }
    std::printf("differ %dx%d %lld\n", a.width(), a.height(), static_cast<long long>(differing));
    return 1;
}
