#pragma once

// The settings file UserDefault.ini: an initialization file with sections and keys, read
// and written so that every other section, key and comment stays as it was.

#include <QString>

namespace app {

// The value of `key` in section UserDefault (or `section`) of AppPath() + "UserDefault.ini"
// (or of `otherFile`), or `defaultValue` when the key or the file is absent or unreadable.
// Section and key names match whatever their case. At most 78 bytes of a stored value are
// returned, never cutting a character in half.
QString ReadIni(const QString& key, const QString& defaultValue = QString(), const QString& otherFile = QString(),
                const QString& section = QStringLiteral("UserDefault"));

// The same value whole, without the 78-byte cut, for a setting that no older run reads (a
// database address may be longer).
QString ReadIniWhole(const QString& key, const QString& defaultValue = QString(),
                     const QString& otherFile = QString(),
                     const QString& section = QStringLiteral("UserDefault"));

// Writes `key` = `value` into section UserDefault, replacing an earlier value and creating
// the file or the section when missing. The file is replaced atomically. A failed write is
// not reported (returns false for callers that want to know).
bool WriteIni(const QString& key, const QString& value, const QString& otherFile = QString());

} // namespace app
