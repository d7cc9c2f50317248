#pragma once

#include "common/picture.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>

class QLabel;
class StoredValuesReader;

// The item editor's picture. It shows in its label scaled with its aspect
// ratio kept; reading and decoding it happen off the window's thread, and
// so does turning a loaded file into its stored form, as writing a phone's
// photo as PNG takes seconds. The label's size never follows the picture.
class DetailsPicture : public QObject
{
    Q_OBJECT

public:
    explicit DetailsPicture(QLabel *label);
    ~DetailsPicture() override;

    // Shows the stored picture of item `itemId`, read through `reader` (a
    // phone's photo takes SQLite a good part of a second to read) from the
    // next turn of the event loop, so that whoever made the reader can set
    // it up first. There is nothing to store.
    void showStoredOf(StoredValuesReader *reader, const QVariant &itemId);
    // Shows the picture file at `path` and starts making its stored form.
    void load(const QString &path);
    // Shows nothing; there is nothing to store.
    void clear();

    // The stored picture is still to be read (a stopped reader drops it).
    bool isReading() const;
    // The stored form of the loaded file is still being made.
    bool isStoring() const { return m_storing; }
    // Something is still to be read, decoded or stored.
    bool isBusy() const { return isReading() || m_decoding || m_storing; }
    // Once made, the stored form of the loaded file: its PNG bytes, none
    // for a file that shows no picture, or why a picture that shows could
    // not be stored.
    const Picture::StoredForm &storedForm() const { return m_stored; }

signals:
    // The stored form of the loaded file is made, or has failed.
    void stored();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A new picture replaces the one shown; work for the earlier one stops.
    quint64 replace();
    void read(quint64 picture, const QVariant &itemId);
    void decode(const QByteArray &bytes, quint64 picture);
    void store(const QByteArray &bytes, quint64 picture);
    void storingEnded(const Picture::StoredForm &form);
    QSize decodeBound() const;
    void fit();

    QLabel *m_label;
    QImage m_shown;          // decoded, no larger than the label may get
    quint64 m_current = 0;   // counts the pictures shown; work for an earlier one is dropped
    std::shared_ptr<std::atomic_bool> m_stop;
    QPointer<StoredValuesReader> m_reader;
    quint64 m_read = 0;      // the reader's job for the stored picture
    bool m_readQueued = false;
    bool m_decoding = false;
    bool m_storing = false;
    Picture::StoredForm m_stored;
};
