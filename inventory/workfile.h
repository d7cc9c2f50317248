#pragma once

#include "common/atomicfile.h"
#include "common/result.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

// The private working copy of an inventory in the temporary folder, with a
// small side file beside it that names the user's file it is a copy of. The
// owner holds a lock on the side file for as long as it runs (the system
// drops it when the process ends, however it ends), so a copy left by a
// program that was killed, crashed or lost its power can be told from one
// that another running instance is using, and offered back at the next start.
class WorkFile
{
public:
    ~WorkFile();
    WorkFile(const WorkFile &) = delete;
    WorkFile &operator=(const WorkFile &) = delete;

    // A new, empty copy owned by this process, open for reading and writing;
    // the system's words when it cannot be made.
    static Expected<std::unique_ptr<WorkFile>> create();

    // The copies in the temporary folder whose owner no longer runs, newest
    // first, each now locked by this process and kept unless removed. Copies
    // never finished (their owner ended while filling them) hold nothing the
    // user changed and are removed on the way.
    static std::vector<std::unique_ptr<WorkFile>> leftBehind();

    QString fileName() const { return m_path; }
    // The copy's descriptor, open for reading and writing.
    int handle() const { return m_fd; }
    qint64 size() const;
    // When the copy was last written.
    QDateTime lastChanged() const;

    // The user's file this is a copy of (empty: an untitled inventory). Until
    // it is first set, the copy counts as unfinished.
    QString origin() const { return m_origin; }
    bool setOrigin(const QString &path);

    // A kept copy stays on disk (with its side file) when this object goes,
    // for the next start to offer back.
    bool isKept() const { return m_kept; }
    void setKept(bool kept) { m_kept = kept; }

    // Deletes the copy, its journal and its side file now.
    void remove();

private:
    WorkFile(const QString &path, int fd, int sideFd);

    QString m_path;
    int m_fd = -1;
    int m_sideFd = -1; // locked while this object lives
    QString m_origin;
    bool m_kept = false;
};
