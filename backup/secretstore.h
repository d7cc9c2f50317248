#pragma once

#include "common/result.h"

#include <QString>

// The platform's credential store (Secret Service, Windows Credential Manager,
// macOS Keychain) for the backup's passwords and secret keys. Entries are
// found by the organisation and application names and the settings key.
// Every call waits for the store, but never longer than the timeout, so a
// store that does not answer cannot hang the program.
class SecretStore
{
public:
    explicit SecretStore(int waitMs = 10000) : timeoutMs(waitMs) {}

    // The entry for `key`; Result::NotFound when the store has none, any
    // other failure when the store could not be asked.
    Expected<QString> read(const QString &key) const;
    // `label` is what a keyring manager shows for the entry (empty: the
    // store's own choice, the service name). Lookups never use it.
    Result write(const QString &key, const QString &value, const QString &label = QString()) const;
    Result remove(const QString &key) const;

    // The service name the entries are kept under.
    static QString serviceName();

private:
    void relabel(const QString &key, const QString &label) const;

    int timeoutMs;
};
