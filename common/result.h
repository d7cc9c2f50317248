#pragma once

#include <QMetaType>
#include <QString>

// Success, or what went wrong in words the user can act on. Every core
// operation that can fail returns one; the UI decides how to tell the user.
class Result
{
public:
    Result() = default;

    static Result success() { return Result(); }
    static Result failure(const QString &why) { return Result(false, why); }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    // Empty on success.
    const QString &error() const { return m_error; }

private:
    Result(bool ok, const QString &error) : m_ok(ok), m_error(error) {}

    bool m_ok = true;
    QString m_error;
};

Q_DECLARE_METATYPE(Result)
