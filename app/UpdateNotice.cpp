/*
 * Parses the update notice with tinyxml2 and fills the caller's notice from the root's children
 * that match the language. It works on text only. Each match is built into a fresh UpdateNotice
 * before it is copied out, so no field of an earlier element survives into a later one.
 */
#include "UpdateNotice.h"

#include <tinyxml2.h>

namespace vidlume {

namespace {
    QString AttributeText(const tinyxml2::XMLElement* element, const char* name)
    {
        const char* value = element->Attribute(name);
        return value ? QString::fromUtf8(value) : QString();
    }
} // namespace

bool ParseUpdateNotice(const QByteArray& text, const QString& language, UpdateNotice* notice)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(text.constData(), size_t(text.size())) != tinyxml2::XML_SUCCESS || !document.RootElement())
        return false;
    // Any following sibling element is examined, whatever its name; one without the language or a
    // number is skipped like a mismatching build.
    for (const tinyxml2::XMLElement* build = document.RootElement()->FirstChildElement("build"); build; build = build->NextSiblingElement()) {
        const char* code = build->Attribute("language");
        int number = 0;
        if (!code || QString::fromUtf8(code).compare(language, Qt::CaseInsensitive) != 0 || build->QueryIntAttribute("number", &number) != tinyxml2::XML_SUCCESS)
            continue;
        UpdateNotice found;
        found.buildNumber = number;
        if (const tinyxml2::XMLElement* setup = build->FirstChildElement("setupurl"))
            found.setupAddress = QString::fromUtf8(setup->GetText() ? setup->GetText() : "").trimmed();
        found.date = AttributeText(build, "date");
        found.sha256 = AttributeText(build, "sha256").trimmed();
        *notice = found;
    }
    // True even when no element matched; the caller's notice is then left exactly as it was passed
    // in.
    return true;
}

} // namespace vidlume
