#pragma once

#include <QMetaType>
#include <QString>

#include <utility>

// Success, or what went wrong in words the user can act on. Every core
// operation that can fail returns one; the UI decides how to tell the user.
// The kind is there for callers that act differently on some failures; the
// words are always there for the user.
class Result
{
public:
    enum Kind {
        None,         // success
        Failed,       // any failure a caller has no reason to tell apart
        Cancelled,    // stopped on request: no failure to show in a box
        CannotRead,   // the file asked for is missing, odd or unreadable
        CannotWrite,  // the program's own file could not be made or written
        NotInventory, // the file is not one of our inventories
        EmptyName,    // a name was asked for and none was given
        Duplicate,    // the name given is taken already
        NotFound,     // there is no entry for what was asked for
    };

    Result() = default;

    static Result success() { return Result(); }
    static Result failure(const QString &why) { return Result(Failed, why); }
    static Result failure(Kind kind, const QString &why) { return Result(kind == None ? Failed : kind, why); }

    bool ok() const { return m_kind == None; }
    explicit operator bool() const { return ok(); }
    Kind kind() const { return m_kind; }
    // Empty on success.
    const QString &error() const { return m_error; }

private:
    Result(Kind kind, const QString &error) : m_kind(kind), m_error(error) {}

    Kind m_kind = None;
    QString m_error;
};

Q_DECLARE_METATYPE(Result)

// A value, or the failure that kept it from being made.
template <class T>
class Expected
{
public:
    Expected(T value) : m_value(std::move(value)) {}
    // `failure` must not be a success: there would be no value.
    Expected(Result failure) : m_result(std::move(failure))
    {
        Q_ASSERT(!m_result.ok());
    }

    bool ok() const { return m_result.ok(); }
    explicit operator bool() const { return ok(); }
    const Result &result() const { return m_result; }
    Result::Kind kind() const { return m_result.kind(); }
    const QString &error() const { return m_result.error(); }

    // Only with ok(); a failure holds a default-made value.
    T &value() { return m_value; }
    const T &value() const { return m_value; }
    T *operator->() { return &m_value; }
    const T *operator->() const { return &m_value; }
    T &operator*() { return m_value; }
    const T &operator*() const { return m_value; }

private:
    Result m_result;
    T m_value{};
};
