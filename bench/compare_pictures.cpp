// SPDX-License-Identifier: MIT
// Compares two PNG pictures pixel for pixel, one row at a time, so that
// pictures of any height take the memory of one row each.
//
// Usage: compare_pictures A.png B.png
// Prints one JSON line: each picture's size and its number of fully
// transparent rows (a picture left unpainted below some height has them),
// and, when the sizes match, how many rows and pixels differ once both are
// shown over white. Exit status: 0 identical, 1 different, 2 unreadable.

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class PngRows
{
public:
    explicit PngRows(const char *path)
        : m_file(std::fopen(path, "rb"))
    {
        if (!m_file) {
            m_error = std::string("cannot open ") + path;
            return;
        }
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        m_info = m_png ? png_create_info_struct(m_png) : nullptr;
        if (!m_info) {
            m_error = "out of memory";
            return;
        }
        if (setjmp(png_jmpbuf(m_png))) {
            m_error = std::string("not a readable PNG: ") + path;
            return;
        }
        png_init_io(m_png, m_file);
        png_read_info(m_png, m_info);
        m_width = png_get_image_width(m_png, m_info);
        m_height = png_get_image_height(m_png, m_info);
        if (png_get_interlace_type(m_png, m_info) != PNG_INTERLACE_NONE) {
            m_error = std::string("interlaced PNG: ") + path;
            return;
        }
        // Every colour type read as 8-bit RGBA.
        png_set_expand(m_png);
        png_set_strip_16(m_png);
        png_set_gray_to_rgb(m_png);
        png_set_filler(m_png, 0xff, PNG_FILLER_AFTER);
        png_read_update_info(m_png, m_info);
        m_row.resize(size_t(m_width) * 4);
        m_ok = true;
    }

    ~PngRows()
    {
        if (m_png)
            png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
        if (m_file)
            std::fclose(m_file);
    }

    PngRows(const PngRows &) = delete;
    PngRows &operator=(const PngRows &) = delete;

    bool ok() const { return m_ok; }
    const std::string &error() const { return m_error; }
    png_uint_32 width() const { return m_width; }
    png_uint_32 height() const { return m_height; }

    // The next row over white, or nullptr once the file turns out damaged.
    const unsigned char *nextRow(bool *transparent)
    {
        if (setjmp(png_jmpbuf(m_png))) {
            m_error = "damaged PNG data";
            m_ok = false;
            return nullptr;
        }
        png_read_row(m_png, m_row.data(), nullptr);
        *transparent = true;
        for (size_t i = 0; i < m_row.size(); i += 4) {
            const unsigned alpha = m_row[i + 3];
            if (alpha != 0)
                *transparent = false;
            for (size_t c = 0; c < 3; ++c)
                m_row[i + c] = static_cast<unsigned char>((m_row[i + c] * alpha + 255 * (255 - alpha) + 127) / 255);
            m_row[i + 3] = 0xff;
        }
        return m_row.data();
    }

private:
    std::FILE *m_file = nullptr;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    png_uint_32 m_width = 0;
    png_uint_32 m_height = 0;
    std::vector<unsigned char> m_row;
    std::string m_error;
    bool m_ok = false;
};

void printError(const std::string &message)
{
    std::printf("{\"error\":\"");
    for (char c : message)
        std::printf(c == '"' || c == '\\' ? "\\%c" : "%c", c);
    std::printf("\"}\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s A.png B.png\n", argv[0]);
        return 2;
    }
    PngRows a(argv[1]);
    PngRows b(argv[2]);
    for (const PngRows *picture : { &a, &b }) {
        if (!picture->ok()) {
            printError(picture->error());
            return 2;
        }
    }

    const bool sameSize = a.width() == b.width() && a.height() == b.height();
    unsigned long long differentRows = 0;
    unsigned long long differentPixels = 0;
    unsigned long long transparentA = 0;
    unsigned long long transparentB = 0;
    long long firstDifferentRow = -1;
    const png_uint_32 rows = sameSize ? a.height() : 0;
    for (png_uint_32 y = 0; y < rows; ++y) {
        bool clearA = false;
        bool clearB = false;
        const unsigned char *rowA = a.nextRow(&clearA);
        const unsigned char *rowB = b.nextRow(&clearB);
        if (!rowA || !rowB) {
            printError(rowA ? b.error() : a.error());
            return 2;
        }
        transparentA += clearA;
        transparentB += clearB;
        if (std::memcmp(rowA, rowB, size_t(a.width()) * 4) == 0)
            continue;
        ++differentRows;
        if (firstDifferentRow < 0)
            firstDifferentRow = y;
        for (png_uint_32 x = 0; x < a.width(); ++x)
            differentPixels += std::memcmp(rowA + size_t(x) * 4, rowB + size_t(x) * 4, 4) != 0;
    }

    std::printf("{\"a\":[%u,%u],\"b\":[%u,%u],\"same_size\":%s",
                unsigned(a.width()), unsigned(a.height()), unsigned(b.width()), unsigned(b.height()),
                sameSize ? "true" : "false");
    if (sameSize) {
        std::printf(",\"different_rows\":%llu,\"different_pixels\":%llu,\"first_different_row\":%lld,"
                    "\"transparent_rows_a\":%llu,\"transparent_rows_b\":%llu",
                    differentRows, differentPixels, firstDifferentRow, transparentA, transparentB);
    }
    std::printf("}\n");
    return sameSize && differentPixels == 0 ? 0 : 1;
}
