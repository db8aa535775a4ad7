#pragma once
// The reader of the update notice: an XML document whose root holds "build" elements, each naming
// a language, a build number, a release date, optionally the SHA-256 of its setup program, and
// the setup program's address in a "setupurl" child. Pure text in, values out: no network, no
// widgets, safe on any input.

#include <QByteArray>
#include <QString>

namespace vidlume {

// What one reading of a notice found for the language: the newest matching build (-1 when none),
// and what that one element says about it.
struct UpdateNotice {
    int buildNumber = -1;
    QString setupAddress;
    QString date;
    // The "sha256" attribute as written (hex); empty when the element has none.
    QString sha256;
};

// Reads a notice: the root's first "build" element and every element after it. A later element of
// the language replaces what an earlier one said, all of it, so a number never travels with
// another build's setup address. Elements without a decimal number are passed over. False when
// the text is no XML with a root element.
bool ParseUpdateNotice(const QByteArray& text, const QString& language, UpdateNotice* notice);

} // namespace vidlume
