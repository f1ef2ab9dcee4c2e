#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

// Reads a whole file; empty when it cannot be read.
inline QByteArray fileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The line ending of a file the program makes: Windows' own there, LF elsewhere.
#ifdef Q_OS_WIN
inline constexpr QByteArrayView NewFileEnding("\r\n");
#else
inline constexpr QByteArrayView NewFileEnding("\n");
#endif

// text, written with LF, as a new file holds it.
inline QByteArray asNewFile(const QByteArray &text)
{
    QByteArray file = text;
    return file.replace("\n", NewFileEnding.toByteArray());
}

// text with every LF that ends a line alone made CR LF: the same file as written on Windows.
inline QByteArray withCrLf(const QByteArray &text)
{
    QByteArray file;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            file.append('\r');
        file.append(text[i]);
    }
    return file;
}

// Writes a whole file; a failure fails the test that calls it. A null text writes nothing:
// the file is left absent.
inline void putFile(const QString &path, const QByteArray &text)
{
    if (text.isNull())
        return;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

// Makes a folder unwritable for the test's lifetime. Permissions do not stop root, so
// there the folder is made immutable instead, where the file system allows it.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path)
        : m_path(path)
#ifdef Q_OS_WIN
        // Windows has no folder its owner cannot write to by a flag: such tests skip there.
        , m_asRoot(false)
    {
        return;
#else
        , m_asRoot(geteuid() == 0)
    {
#endif
        if (m_asRoot)
            m_active
                = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
        else
            m_active = QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~ReadOnlyFolder()
    {
        if (!m_active)
            return;
        if (m_asRoot)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        else
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // False when the folder could not be made unwritable (root on a file system without
    // the immutable flag); the caller skips.
    bool isActive() const
    {
        return m_active;
    }

private:
    QString m_path;
    bool m_asRoot;
    bool m_active = false;
};

// Gives a file or folder other permissions for the test's lifetime. Without its owner's
// write permission a settings file or folder is not written, not even by root.
class TemporaryPermissions
{
public:
    TemporaryPermissions(const QString &path, QFile::Permissions permissions)
        : m_path(path)
        , m_old(QFile::permissions(path))
        , m_active(QFile::setPermissions(path, permissions))
    {
    }
    ~TemporaryPermissions()
    {
        if (m_active)
            QFile::setPermissions(m_path, m_old);
    }
    TemporaryPermissions(const TemporaryPermissions &) = delete;
    TemporaryPermissions &operator=(const TemporaryPermissions &) = delete;

    bool isActive() const { return m_active; }

private:
    QString m_path;
    QFile::Permissions m_old;
    bool m_active;
};
