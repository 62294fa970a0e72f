/*
 * Turns help markup into blocks and runs for a view to lay out, and finds articles by slug.
 * helpRenderBody cuts the body at blank lines, addBlock reduces each piece to its non-empty lines,
 * and blockOf picks the kind from how those lines begin. Bold and link marks stay in the block's
 * text until the caller passes a line to helpTextLine. The functions share no state, and marks
 * that do not pair up come out as plain text.
 */
#include "help_markup.h"

#include <QChar>

#include <vector>

namespace tovu {

namespace {

bool isLineBreak(QChar c)
{
    // The characters a line's text never spans.
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

bool numberedItem(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] >= u'0' && line[i] <= u'9')
        ++i;
    // "12. Pay" counts; "1.5 kg" does not, as no space follows the dot, and neither does a bare
    // "3.".
    return i > 0 && i + 1 < line.size() && line[i] == u'.' && line[i + 1].isSpace();
}

// Needs at least one line, which addBlock ensures. A list must have its mark on every line: "- a"
// followed by "b" becomes the paragraph "- a b".
HelpBlock blockOf(const QStringList &lines)
{
    const QString &first = lines.first();
    if (first.startsWith(u"## "))
        return {HelpBlockKind::heading, {first.mid(3).trimmed()}};
    if (std::all_of(lines.begin(), lines.end(), [](const QString &l) { return numberedItem(l); }))
        return {HelpBlockKind::numbered, lines};
    if (std::all_of(
            lines.begin(), lines.end(), [](const QString &l) { return l.startsWith(u"- "); })) {
        QStringList items;
        for (const QString &l : lines)
            items << QStringLiteral("• ") + l.mid(2);
        return {HelpBlockKind::bulleted, items};
    }
    // The mark is cut after joining, since it stands at the very start: "!> Hot" and "plate" give
    // "Hot plate".
    const QString joined = lines.join(u' ');
    if (first.startsWith(u"!> "))
        return {HelpBlockKind::warning, {joined.mid(3)}};
    if (first.startsWith(u"> "))
        return {HelpBlockKind::note, {joined.mid(2)}};
    return {HelpBlockKind::paragraph, {joined}};
}

void addBlock(QList<HelpBlock> &blocks, QStringView text)
{
    QStringList lines;
    for (QStringView line : text.trimmed().split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            lines << line.toString();
    }
    if (!lines.isEmpty())
        blocks << blockOf(lines);
}

} // namespace

QList<HelpBlock> helpRenderBody(QStringView body)
{
    // A block ends at a line break followed by blanks holding at least one more line break; the
    // next one starts after the last line break of those blanks.
    QList<HelpBlock> blocks;
    qsizetype start = 0;
    qsizetype i = 0;
    const qsizetype n = body.size();
    while (i < n) {
        if (body[i] != u'\n') {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        qsizetype lastBreak = -1;
        while (j < n && body[j].isSpace()) {
            if (body[j] == u'\n')
                lastBreak = j;
            ++j;
        }
        if (lastBreak < 0) {
            // A single line break stays inside its block: "a\n\nb\nc" gives "a" and "b\nc", and
            // blockOf joins the latter into "b c".
            i = j;
            continue;
        }
        addBlock(blocks, body.mid(start, i - start));
        start = lastBreak + 1;
        i = lastBreak + 1;
    }
    addBlock(blocks, body.mid(start));
    return blocks;
}

QList<HelpRun> helpTextLine(QStringView line)
{
    const qsizetype n = line.size();
    // For every place, the nearest place at or after it of: "**", "](", ")" and a line break
    // (n where there is none). Filled right to left once, so each attempt below is a look-up.
    std::vector<qsizetype> stars(n + 2, n), mid(n + 2, n), close(n + 2, n), brk(n + 2, n);
    for (qsizetype p = n - 1; p >= 0; --p) {
        const QChar c = line[p];
        const bool pair = p + 1 < n;
        stars[p] = pair && c == u'*' && line[p + 1] == u'*' ? p : stars[p + 1];
        mid[p] = pair && c == u']' && line[p + 1] == u'(' ? p : mid[p + 1];
        close[p] = c == u')' ? p : close[p + 1];
        brk[p] = isLineBreak(c) ? p : brk[p + 1];
    }
    // Near the end of the line an attempt may ask for a place beyond n; the answer n then means no
    // match.
    const auto at = [n](const std::vector<qsizetype> &next, qsizetype p) {
        return p <= n ? next[p] : n;
    };

    QList<HelpRun> runs;
    QString plain;
    const auto flush = [&] {
        if (!plain.isEmpty())
            runs << HelpRun{HelpRun::plain, plain, {}};
        plain.clear();
    };
    qsizetype i = 0;
    while (i < n) {
        const qsizetype end = brk[i]; // no match spans a line break
        if (line[i] == u'*' && i + 1 < n && line[i + 1] == u'*') {
            // Searching from three places on leaves at least one character between the marks: in
            // "**a**" the closing pair is at 3 and the text is "a", while "****" stays plain.
            const qsizetype j = at(stars, i + 3);
            if (j + 2 <= end) {
                flush();
                runs << HelpRun{HelpRun::bold, line.mid(i + 2, j - i - 2).toString(), {}};
                i = j + 2;
                continue;
            }
        }
        if (line[i] == u'[') {
            const qsizetype k = at(mid, i + 2);
            // In "[a](b)" k is 2 and m is 5, giving the label "a" and the target "b". The offsets
            // keep both from being empty.
            const qsizetype m = k + 2 <= end ? at(close, k + 3) : n;
            if (m < end) {
                flush();
                runs << HelpRun{HelpRun::link,
                                line.mid(i + 1, k - i - 1).toString(),
                                line.mid(k + 2, m - k - 2).toString()};
                i = m + 1;
                continue;
            }
        }
        // Only one character of an unmatched mark is taken as plain, and the scan tries again from
        // the next.
        plain += line[i];
        ++i;
    }
    flush();
    return runs;
}

std::optional<boost::json::object> helpFindBySlug(const boost::json::array &collections,
                                                  QStringView slug)
{
    // `key` only points into `wanted`, which must stay alive through the loops.
    const QByteArray wanted = slug.toUtf8();
    const std::string_view key(wanted.constData(), size_t(wanted.size()));
    // Entries of another shape are skipped. The first match wins, and the caller gets a copy of
    // it.
    for (const auto &c : collections) {
        const auto *collection = c.if_object();
        const auto *articles = collection ? collection->if_contains("articles") : nullptr;
        if (!articles || !articles->is_array())
            continue;
        for (const auto &a : articles->get_array()) {
            const auto *article = a.if_object();
            const auto *s = article ? article->if_contains("slug") : nullptr;
            if (s && s->is_string() && std::string_view(s->get_string()) == key)
                return *article;
        }
    }
    return std::nullopt;
}

} // namespace tovu
