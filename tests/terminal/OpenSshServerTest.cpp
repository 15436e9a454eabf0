// The loopback SSH server the terminal tests log in to leaves the machine as it found it: its
// user, password and login records live in its own namespaces, and its processes end with it.
#include "support/OpenSshServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The machine's user database and login records, byte for byte (a missing file stays missing).
QMap<QString, QByteArray> accountsAndLoginRecords()
{
    QMap<QString, QByteArray> files;
    for (const char* path : {"/etc/passwd", "/etc/shadow", "/etc/group", "/var/log/wtmp", "/var/log/btmp", "/var/log/lastlog"}) {
        QFile file(QString::fromLatin1(path));
        // A file that exists but may not be read also counts as missing, so without the rights to
        // read it, changes to it go unnoticed.
        files.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("(missing)"));
    }
    return files;
}

// Processes whose command line names the folder (the server's configuration lies there).
QStringList processesNaming(const QString& folder)
{
    QStringList found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // Folders in /proc that are not processes have no cmdline, and a process may end after the
        // listing; both fail to open and are skipped.
        if (cmdline.open(QIODevice::ReadOnly)) {
            // The kernel separates the arguments with null bytes; spaces make the line readable in
            // a failure message.
            const QByteArray line = cmdline.readAll().replace('\0', ' ');
            if (line.contains(QFile::encodeName(folder)))
                found << entry + ": " + QString::fromLocal8Bit(line);
        }
    }
    return found;
}

// The OpenSSH client with nothing of the caller's own (configuration, known hosts) read or written.
struct Client {
    // Holds the askpass script and the known_hosts file and is removed together with the Client.
    QTemporaryDir folder;
    QProcess process;
    QByteArray output;

    // Runs one command over ssh and returns its exit code, or -1 if the client crashed. Standard
    // output and errors end up together in output.
    int run(const OpenSshServer& server, const QStringList& options, const QString& command, const QByteArray& askedPassword = {})
    {
        QFile askpass(folder.filePath(QStringLiteral("askpass")));
        if (askpass.open(QIODevice::WriteOnly)) {
            // The password stands between single quotes in the shell script, so it must not
            // contain one itself.
            askpass.write("#!/bin/sh\necho '" + askedPassword + "'\n");
            askpass.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            // Closed before ssh starts: it writes out the buffered text, and Linux refuses to
            // execute a file that is still open for writing.
            askpass.close();
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SSH_ASKPASS"), askpass.fileName());
        // Makes ssh ask the script for the password even when a terminal is available or no
        // display is set.
        environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // ssh keeps the first value it gets for an option, so the fixed ones here win over those
        // passed in options. A single password prompt makes a refused password end the run instead
        // of being tried again.
        process.start(QStringLiteral("ssh"),
                      QStringList{"-F", "/dev/null", "-o", "StrictHostKeyChecking=no", "-o",
                                  "UserKnownHostsFile=" + folder.filePath(QStringLiteral("known_hosts")), "-o",
                                  "NumberOfPasswordPrompts=1", "-p", QString::number(server.port())}
                          + options + QStringList{QString::fromLatin1(OpenSshServer::user()) + "@127.0.0.1", command});
        // Gives the remote side an end of input, so a command that reads it cannot wait forever.
        process.closeWriteChannel();
        process.waitForFinished(120000);
        output = process.readAll();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

} // namespace

TEST(OpenSshServerTest, LoginsLeaveTheAccountsAndLoginRecordsAsTheyWere)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ssh")).isEmpty())
        GTEST_SKIP() << "the OpenSSH client (ssh, openssh-client) is not installed";
    const QMap<QString, QByteArray> before = accountsAndLoginRecords();
    QString folder;
    {
        OpenSshServer server;
        QString why;
        // A machine that cannot run the server skips the test; why carries the reason.
        if (!server.start(why))
            GTEST_SKIP() << why.toStdString();
        // Copied now, because it is still needed after the server object is gone.
        folder = server.folder();
        EXPECT_FALSE(server.password().isEmpty());

        // A login on a terminal is what login records note; a refused password notes a failure.
        Client key;
        // -tt forces a terminal although ssh's own input is not one. The id command is expanded on
        // the server, so the output shows which user the login really got.
        EXPECT_EQ(key.run(server, {"-tt", "-i", server.clientKeyPath(), "-o", "PreferredAuthentications=publickey"},
                          QStringLiteral("echo \"who=$(id -un)\"")),
                  0)
            << key.output.constData();
        EXPECT_TRUE(key.output.contains("who=velmtest")) << key.output.constData();
        Client password;
        EXPECT_EQ(password.run(server, {"-tt", "-o", "PreferredAuthentications=password"}, QStringLiteral("true"),
                               server.password()),
                  0)
            << password.output.constData() << server.log().right(2000).constData();
        Client wrong;
        EXPECT_NE(wrong.run(server, {"-o", "PreferredAuthentications=password"}, QStringLiteral("true"), "wrong"), 0);
        // The server may write its log after the client has already ended, hence the wait.
        EXPECT_TRUE(processEventsUntil([&] { return server.log().contains("Failed password"); }, std::chrono::seconds(60)))
            << "the server never logged the refused password:\n" << server.log().constData();

        // Stopped explicitly so that leftover processes can be looked for while the folder name
        // still identifies them.
        server.stop();
        EXPECT_EQ(processesNaming(folder), QStringList()) << "processes of the server outlived it";
    }
    // Taken after the server object is destroyed, so that changes made during its shutdown are
    // caught too.
    const QMap<QString, QByteArray> after = accountsAndLoginRecords();
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_TRUE(after.value(it.key()) == it.value()) << qPrintable(it.key()) << " changed";
    EXPECT_FALSE(QDir(folder).exists()) << "the server's folder was left behind";
}
