#include "CRegistry.h"

#include "platform/settings/CSettingsStore.h"

#include <QFile>
#include <QSettings>

namespace vidlume {

namespace {
    // QSettings has no unnamed value; the key's default value gets this name.
    QString ValueKey(const QString& name) { return name.isEmpty() ? QStringLiteral("(Default)") : name; }

    // The value as it stands in the file, when it stands there without quotes: the settings
    // reader ends such a value at a ';' (a comment to it), which loses the rest of a list like
    // "game.exe;tool.exe;" that another program or a person wrote.
    QString UnquotedValueInFile(const QSettings& settings, const QString& name)
    {
        QFile file(settings.fileName());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return QString();
        const QString group = settings.group();
        const QString section = group.isEmpty() ? QStringLiteral("General") : group.section(QLatin1Char('/'), 0, 0);
        QString key = group.section(QLatin1Char('/'), 1);
        key = key.isEmpty() ? name : key.replace(QLatin1Char('/'), QLatin1Char('\\')) + QLatin1Char('\\') + name;
        bool inSection = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inSection = line == QLatin1Char('[') + section + QLatin1Char(']');
                continue;
            }
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (!inSection || equals < 0 || line.left(equals).trimmed() != key)
                continue;
            const QString raw = line.mid(equals + 1).trimmed();
            return raw.startsWith(QLatin1Char('"')) || !raw.contains(QLatin1Char(';')) ? QString() : raw;
        }
        return QString();
    }
}

CRegistry::CRegistry() = default;
CRegistry::~CRegistry() = default;

long CRegistry::Open(const QString& subKey, bool readOnly)
{
    m_key.reset();
    auto location = CSettingsStore::Resolve(subKey);
    if (!location)
        return ERROR_INVALID_PARAMETER;
    auto key = CSettingsStore::Open(*location);
    if (key->status() == QSettings::FormatError)
        return ERROR_INVALID_DATA;
    if (key->status() == QSettings::AccessError || (!readOnly && !key->isWritable()))
        return ERROR_ACCESS_DENIED;
    m_key = std::move(key);
    m_readOnly = readOnly;
    return ERROR_SUCCESS;
}

QString CRegistry::ReadString(const QString& valueName, const QString& defaultValue) const
{
    if (!m_key)
        return defaultValue;
    const QVariant v = m_key->value(ValueKey(valueName));
    // Lists and binary values are not strings; numbers read back from the file as text anyway.
    if (!v.isValid() || v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QByteArray || !v.canConvert<QString>())
        return defaultValue;
    QString text = v.toString();
    const QString unquoted = UnquotedValueInFile(*m_key, ValueKey(valueName));
    if (!unquoted.isEmpty() && unquoted.startsWith(text))
        text = unquoted;
    return text.size() > kMaxValueLength ? defaultValue : text;
}

long CRegistry::WriteString(const QString& valueName, const QString& text)
{
    if (!m_key)
        return ERROR_INVALID_HANDLE;
    if (m_readOnly)
        return ERROR_ACCESS_DENIED;
    m_key->setValue(ValueKey(valueName), text);
    m_key->sync();
    return m_key->status() == QSettings::NoError ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

} // namespace vidlume
