#pragma once

// The small line-oriented markup of help articles: blocks separated by blank lines (heading,
// numbered and bulleted lists, warning and note boxes, paragraphs) and, inside a line, bold runs
// and links to other articles by slug. Pure text in, pure data out: the views draw it, and none
// of it is ever read as rich text, so a body cannot smuggle markup of the toolkit's own.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <optional>

namespace tovu {

enum class HelpBlockKind { heading, numbered, bulleted, warning, note, paragraph };

struct HelpBlock
{
    HelpBlockKind kind = HelpBlockKind::paragraph;
    // A heading, box or paragraph: one text; a list: one text per item ("• " in front of a bullet).
    QStringList lines;
    bool operator==(const HelpBlock &) const = default;
};

// The blocks of a body: split at blank lines (lines of blanks included), each block's kind by its
// first line or, for lists, by every line. A carriage return before a line's end belongs to the
// line break.
QList<HelpBlock> helpRenderBody(QStringView body);

struct HelpRun
{
    enum Kind { plain, bold, link };
    Kind kind = plain;
    QString text;   // shown: the plain text, the bold part or the link's label
    QString target; // a link's slug
    bool operator==(const HelpRun &) const = default;
};

// The runs of one line, left to right: "**bold**" and "[label](slug)", the shortest match at
// each place and bold tried first, everything else plain. One pass over the line: a line of
// nothing but brackets or asterisks costs no more than any other line of its length.
QList<HelpRun> helpTextLine(QStringView line);

// The first article, collections in order and each one's articles in order, whose `slug` equals
// `slug` exactly; none when no article has it.
std::optional<boost::json::object> helpFindBySlug(const boost::json::array &collections,
                                                  QStringView slug);

} // namespace tovu
