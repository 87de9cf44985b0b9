#pragma once
// The one error type the module raises. Its text is shown to the user as it stands,
// so it is written in the system's own words.

#include <QString>
#include <stdexcept>

class ModuleError : public std::runtime_error
{
public:
    explicit ModuleError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

/// The text of any caught exception, for showing to the user.
QString errorText(const std::exception &e);
