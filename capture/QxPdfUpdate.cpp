// SPDX-License-Identifier: MIT
#include "QxPdfUpdate.h"

#include <QtCore/QIODevice>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace {

// Helvetica's advance widths (thousandths of the font size) from the space
// to the tilde; the letters past them are taken as a digit's width.
const short helveticaWidths[] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, // space to /
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, // 0 to ?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, // @ to O
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556, // P to _
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556, // ` to o
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, // p to ~
};

// The characters that WinAnsiEncoding puts at 0x80 to 0x9f (unused codes 0),
// with their Helvetica widths.
const struct {
    ushort unicode;
    short width;
} winAnsiHigh[32] = {
    { 0x20ac, 556 },
    { 0, 0 },
    { 0x201a, 222 },
    { 0x0192, 556 },
    { 0x201e, 333 },
    { 0x2026, 1000 },
    { 0x2020, 556 },
    { 0x2021, 556 },
    { 0x02c6, 333 },
    { 0x2030, 1000 },
    { 0x0160, 667 },
    { 0x2039, 333 },
    { 0x0152, 1000 },
    { 0, 0 },
    { 0x017d, 611 },
    { 0, 0 },
    { 0, 0 },
    { 0x2018, 222 },
    { 0x2019, 222 },
    { 0x201c, 333 },
    { 0x201d, 333 },
    { 0x2022, 350 },
    { 0x2013, 556 },
    { 0x2014, 1000 },
    { 0x02dc, 333 },
    { 0x2122, 1000 },
    { 0x0161, 500 },
    { 0x203a, 333 },
    { 0x0153, 944 },
    { 0, 0 },
    { 0x017e, 500 },
    { 0x0178, 667 },
};

// The text in WinAnsiEncoding, the standard fonts' own: Latin-1, the
// typographic quotes and dashes, the euro; '?' for the rest.
QByteArray winAnsiOf(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 32 && u <= 126) || (u >= 160 && u <= 255)) {
            bytes += char(u);
            continue;
        }
        char code = '?';
        for (int i = 0; i < 32; ++i) {
            if (winAnsiHigh[i].unicode == u && u != 0)
                code = char(0x80 + i);
        }
        bytes += code;
    }
    return bytes;
}

qreal widthOf(const QByteArray &winAnsi, qreal fontSize)
{
    int width = 0;
    for (const char c : winAnsi) {
        const uchar u = uchar(c);
        width += u >= 32 && u <= 126 ? helveticaWidths[u - 32] : u >= 0x80 && u < 0xa0 ? winAnsiHigh[u - 0x80].width
                                                                                       : 556;
    }
    return width * fontSize / 1000;
}

// A PDF literal string: (text) with its delimiters and escapes.
QByteArray literal(const QByteArray &bytes)
{
    QByteArray result("(");
    for (const char c : bytes) {
        if (c == '(' || c == ')' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + ')';
}

// A PDF text string for any script: UTF-16BE with its byte order mark, in hex.
QByteArray textString(const QString &text)
{
    QByteArray result("<FEFF");
    for (const QChar c : text)
        result += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
    return result + '>';
}

QByteArray number(qreal value)
{
    return QByteArray::number(value, 'f', 2);
}

QByteArray reference(int object)
{
    return QByteArray::number(object) + " 0 R";
}

// The object number of the reference after key in dictionary, 0 for none.
int referenceAfter(const QByteArray &dictionary, const char *key)
{
    const QRegularExpression pattern(QLatin1String(key) + QStringLiteral("\\s+(\\d+)\\s+0\\s+R"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(dictionary));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The dictionary without its closing >>, ready for more entries.
QByteArray opened(const QByteArray &dictionary)
{
    const int end = dictionary.lastIndexOf(">>");
    return end < 0 ? QByteArray() : dictionary.left(end);
}

} // namespace

// The objects of the update and the cross-reference section that finds them.
class QxPdfUpdate::Writer
{
public:
    Writer(qint64 base, int size)
        : m_base(base)
        , m_next(size)
    {
        m_bytes = "\n";
    }

    int reserve() { return m_next++; }
    int size() const { return m_next; }

    void add(int object, const QByteArray &body)
    {
        m_offsets.insert(object, m_base + m_bytes.size());
        m_bytes += QByteArray::number(object) + " 0 obj\n" + body + "\nendobj\n";
    }

    void addStream(int object, const QByteArray &data)
    {
        add(object, "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }

    QByteArray finish(const QByteArray &trailer)
    {
        const qint64 xref = m_base + m_bytes.size();
        m_bytes += "xref\n";
        for (auto it = m_offsets.cbegin(); it != m_offsets.cend();) {
            auto end = it;
            int count = 0;
            while (end != m_offsets.cend() && end.key() == it.key() + count) {
                ++end;
                ++count;
            }
            m_bytes += QByteArray::number(it.key()) + ' ' + QByteArray::number(count) + '\n';
            for (; it != end; ++it)
                m_bytes += QByteArray::number(it.value()).rightJustified(10, '0') + " 00000 n \n";
        }
        m_bytes += "trailer\n<< /Size " + QByteArray::number(m_next) + ' ' + trailer + " >>\nstartxref\n"
                   + QByteArray::number(xref) + "\n%%EOF\n";
        return m_bytes;
    }

private:
    qint64 m_base;
    int m_next;
    QByteArray m_bytes;
    QMap<int, qint64> m_offsets;
};

bool QxPdfUpdate::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool QxPdfUpdate::read(QIODevice *pdf)
{
    const qint64 length = pdf->size();
    m_length = length;
    m_offsets.clear();
    m_pages.clear();
    m_resources.clear();
    if (!pdf->seek(qMax<qint64>(0, length - 1024)))
        return fail(QStringLiteral("cannot read the PDF: %1").arg(pdf->errorString()));
    const QByteArray tail = pdf->read(1024);
    const int startxref = tail.lastIndexOf("startxref");
    if (startxref < 0)
        return fail(QStringLiteral("the PDF has no startxref"));
    m_startXref = tail.mid(startxref + 9).trimmed().split('\n').value(0).trimmed().toLongLong();
    if (m_startXref <= 0 || m_startXref >= length || !pdf->seek(m_startXref) || pdf->readLine().trimmed() != "xref")
        return fail(QStringLiteral("the PDF has no cross-reference table where it says"));
    // Subsections of "first count" followed by 20-byte entries, then the trailer.
    for (;;) {
        const QList<QByteArray> header = pdf->readLine().simplified().split(' ');
        if (header.value(0) == "trailer")
            break;
        const int first = header.value(0).toInt();
        const int count = header.value(1).toInt();
        if (header.size() != 2 || first < 0 || count < 1 || count > 10000000)
            return fail(QStringLiteral("the PDF's cross-reference table is malformed"));
        if (m_offsets.size() < first + count)
            m_offsets.resize(first + count);
        for (int i = 0; i < count; ++i) {
            const QByteArray entry = pdf->read(20);
            if (entry.size() != 20)
                return fail(QStringLiteral("the PDF's cross-reference table is cut short"));
            m_offsets[first + i] = entry[17] == 'n' ? entry.left(10).toLongLong() : 0;
        }
    }
    const QByteArray trailer = pdf->read(1024);
    m_size = QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(QString::fromLatin1(trailer)).captured(1).toInt();
    m_root = referenceAfter(trailer, "/Root");
    const int info = referenceAfter(trailer, "/Info");
    m_info = info > 0 ? " /Info " + reference(info) : QByteArray();
    QByteArray pages;
    if (m_size < m_offsets.size() || !readObject(pdf, m_root, &m_catalog)
        || !readObject(pdf, referenceAfter(m_catalog, "/Pages"), &pages))
        return fail(QStringLiteral("the PDF has no catalog or page tree: %1").arg(m_error));
    const int kidsAt = pages.indexOf("/Kids");
    const int kidsEnd = pages.indexOf(']', kidsAt);
    if (kidsAt < 0 || kidsEnd < 0)
        return fail(QStringLiteral("the PDF's page tree has no pages"));
    static const QRegularExpression kid(QStringLiteral("(\\d+)\\s+0\\s+R"));
    static const QRegularExpression mediaBox(QStringLiteral("/MediaBox\\s*\\[\\s*([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s*\\]"));
    auto kids = kid.globalMatch(QString::fromLatin1(pages.mid(kidsAt, kidsEnd - kidsAt)));
    while (kids.hasNext()) {
        Page page;
        page.object = kids.next().captured(1).toInt();
        if (!readObject(pdf, page.object, &page.dictionary))
            return false;
        page.resources = referenceAfter(page.dictionary, "/Resources");
        const QRegularExpressionMatch box = mediaBox.match(QString::fromLatin1(page.dictionary));
        if (!page.dictionary.contains("/Type /Page") || page.dictionary.contains("/Type /Pages")
            || referenceAfter(page.dictionary, "/Contents") == 0 || page.resources == 0 || !box.hasMatch())
            return fail(QStringLiteral("page object %1 is not a page as Qt writes it").arg(page.object));
        page.mediaBox = QRectF(QPointF(box.captured(1).toDouble(), box.captured(2).toDouble()),
                               QPointF(box.captured(3).toDouble(), box.captured(4).toDouble()));
        if (!m_resources.contains(page.resources)) {
            QByteArray resources;
            if (!readObject(pdf, page.resources, &resources))
                return false;
            m_resources.insert(page.resources, resources);
        }
        m_pages.append(page);
    }
    if (m_pages.isEmpty())
        return fail(QStringLiteral("the PDF has no pages"));
    return true;
}

bool QxPdfUpdate::readObject(QIODevice *pdf, int number, QByteArray *body)
{
    if (number <= 0 || number >= m_offsets.size() || m_offsets.at(number) <= 0 || !pdf->seek(m_offsets.at(number)))
        return fail(QStringLiteral("object %1 is not in the PDF").arg(number));
    // The objects read here are dictionaries and arrays of a few hundred
    // bytes, a page's links a few kilobytes.
    QByteArray text = pdf->read(4096);
    if (!text.contains("endobj"))
        text += pdf->read(1024 * 1024);
    const QByteArray head = QByteArray::number(number) + " 0 obj";
    const int end = text.indexOf("endobj");
    // A stream's data follows its dictionary on a line of its own.
    if (!text.startsWith(head) || end < 0 || text.left(end).contains(">>\nstream"))
        return fail(QStringLiteral("object %1 is not a dictionary as Qt writes it").arg(number));
    *body = text.mid(head.size(), end - head.size()).trimmed();
    return true;
}

QByteArray QxPdfUpdate::destination(const Place &place) const
{
    const Page &page = m_pages.at(qBound(0, place.page, m_pages.size() - 1));
    const qreal top = qBound(page.mediaBox.top(), page.mediaBox.bottom() - place.top, page.mediaBox.bottom());
    return "[" + reference(page.object) + " /XYZ " + number(page.mediaBox.left()) + ' ' + number(top) + " null]";
}

bool QxPdfUpdate::linkWithin(QIODevice *pdf, const QUrl &document, const QHash<QString, Place> &anchors)
{
    if (anchors.isEmpty())
        return true;
    const QUrl base = document.adjusted(QUrl::RemoveFragment);
    static const QRegularExpression link(QStringLiteral("^(.*)/A\\s*<<.*/S\\s*/URI\\s*/URI\\s*\\((.*)\\)\\s*>>\\s*>>$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression item(QStringLiteral("(\\d+)\\s+0\\s+R"));
    for (const Page &page : qAsConst(m_pages)) {
        const int annotations = referenceAfter(page.dictionary, "/Annots");
        QByteArray list;
        if (annotations == 0)
            continue;
        if (!readObject(pdf, annotations, &list))
            return false;
        auto items = item.globalMatch(QString::fromLatin1(list));
        while (items.hasNext()) {
            const int object = items.next().captured(1).toInt();
            QByteArray body;
            if (!readObject(pdf, object, &body))
                return false;
            const QRegularExpressionMatch match = link.match(QString::fromLatin1(body));
            if (!match.hasMatch())
                continue;
            // A literal string: a backslash escapes the byte after it.
            QByteArray uri = match.captured(2).toLatin1();
            uri.replace("\\(", "(").replace("\\)", ")").replace("\\\\", "\\");
            const QUrl target = QUrl::fromEncoded(uri);
            const auto anchor = anchors.constFind(target.fragment(QUrl::FullyDecoded));
            if (!target.hasFragment() || target.adjusted(QUrl::RemoveFragment) != base || anchor == anchors.cend())
                continue;
            m_replaced.insert(object, match.captured(1).toLatin1() + "/Dest " + destination(*anchor) + "\n>>");
        }
    }
    return true;
}

void QxPdfUpdate::setLines(int page, const Line &header, const Line &footer, const QMarginsF &margins, qreal fontSize)
{
    if (page < 0 || page >= m_pages.size())
        return;
    const QRectF box = m_pages.at(page).mediaBox;
    QByteArray text;
    const auto place = [&](const Line &line, qreal baseline) {
        const QString parts[] = { line.left, line.center, line.right };
        for (int i = 0; i < 3; ++i) {
            if (parts[i].isEmpty())
                continue;
            const QByteArray winAnsi = winAnsiOf(parts[i]);
            const qreal width = widthOf(winAnsi, fontSize);
            const qreal room = box.width() - margins.left() - margins.right();
            const qreal x = box.left() + margins.left() + (i == 0 ? 0 : i == 1 ? (room - width) / 2
                                                                               : room - width);
            text += "1 0 0 1 " + number(x) + ' ' + number(baseline) + " Tm " + literal(winAnsi) + " Tj\n";
        }
    };
    // Each line sits in the middle of its margin.
    place(header, box.bottom() - margins.top() / 2 - fontSize * 0.35);
    place(footer, box.top() + margins.bottom() / 2 - fontSize * 0.35);
    if (!text.isEmpty())
        m_pages[page].text = "BT /QxHF " + number(fontSize) + " Tf 0 g\n" + text + "ET\n";
}

QByteArray QxPdfUpdate::bytes() const
{
    Writer writer(m_length, m_size);
    const bool lines = std::any_of(m_pages.cbegin(), m_pages.cend(), [](const Page &page) { return !page.text.isEmpty(); });
    if (lines) {
        const int font = writer.reserve();
        writer.add(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        // Qt's contents go between q and Q, so that the lines start from the
        // page's own coordinates whatever state those contents leave.
        const int save = writer.reserve();
        writer.addStream(save, "q");
        QHash<int, int> resources;
        static const QRegularExpression contents(QStringLiteral("/Contents\\s+(\\d+)\\s+0\\s+R"));
        static const QRegularExpression resourcesKey(QStringLiteral("/Resources\\s+\\d+\\s+0\\s+R"));
        for (const Page &page : m_pages) {
            if (page.text.isEmpty())
                continue;
            if (!resources.contains(page.resources)) {
                const int object = writer.reserve();
                QByteArray dictionary = m_resources.value(page.resources);
                const QByteArray entry = "/QxHF " + reference(font);
                const int fonts = dictionary.indexOf("/Font <<");
                if (fonts >= 0)
                    dictionary.insert(fonts + 8, "\n" + entry + "\n");
                else
                    dictionary = opened(dictionary) + "/Font << " + entry + " >>\n>>";
                writer.add(object, dictionary);
                resources.insert(page.resources, object);
            }
            const int text = writer.reserve();
            writer.addStream(text, "Q\n" + page.text);
            QString dictionary = QString::fromLatin1(page.dictionary);
            dictionary.replace(contents, QStringLiteral("/Contents [%1 0 R \\1 0 R %2 0 R]").arg(save).arg(text));
            dictionary.replace(resourcesKey, QStringLiteral("/Resources %1 0 R").arg(resources.value(page.resources)));
            writer.add(page.object, dictionary.toLatin1());
        }
    }
    for (auto it = m_replaced.cbegin(); it != m_replaced.cend(); ++it)
        writer.add(it.key(), it.value());
    QByteArray catalog = m_catalog;
    if (!m_headings.isEmpty()) {
        const int outline = writeOutline(&writer);
        catalog = opened(catalog) + "/Outlines " + reference(outline) + " /PageMode /UseOutlines\n>>";
    }
    writer.add(m_root, catalog);
    return writer.finish("/Root " + reference(m_root) + m_info + " /Prev " + QByteArray::number(m_startXref));
}

int QxPdfUpdate::writeOutline(Writer *writer) const
{
    // Each heading goes under the nearest heading before it of a higher
    // level (h2 under h1); the outline's root stands at level 0.
    struct Node {
        int object;
        int parent = -1;
        int first = -1, last = -1, prev = -1, next = -1;
        int count = 0;
        int level = 0;
    };
    QVector<Node> nodes { Node { writer->reserve() } };
    QVector<int> open { 0 };
    for (const Heading &heading : m_headings) {
        while (nodes.at(open.last()).level >= heading.level)
            open.removeLast();
        Node node { writer->reserve() };
        node.level = heading.level;
        node.parent = open.last();
        const int index = nodes.size();
        Node &parent = nodes[node.parent];
        if (parent.last >= 0) {
            nodes[parent.last].next = index;
            node.prev = parent.last;
        } else {
            parent.first = index;
        }
        parent.last = index;
        nodes.append(node);
        for (int up = node.parent; up >= 0; up = nodes.at(up).parent)
            ++nodes[up].count;
        open.append(index);
    }
    const auto link = [&](const char *key, int index) {
        return index < 0 ? QByteArray() : QByteArray(" /") + key + ' ' + reference(nodes.at(index).object);
    };
    for (int i = 0; i < nodes.size(); ++i) {
        const Node &node = nodes.at(i);
        QByteArray body = "<<";
        if (i == 0) {
            body += " /Type /Outlines";
        } else {
            const Heading &heading = m_headings.at(i - 1);
            body += " /Title " + textString(heading.title) + link("Parent", node.parent) + link("Prev", node.prev)
                    + link("Next", node.next) + " /Dest " + destination({ heading.page, heading.top });
        }
        body += link("First", node.first) + link("Last", node.last);
        if (node.count > 0)
            body += " /Count " + QByteArray::number(node.count);
        writer->add(node.object, body + " >>");
    }
    return nodes.first().object;
}
