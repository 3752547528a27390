// Compiled into every window test program (tests/gui/CMakeLists.txt), so that none can forget
// it: the process remembers into a settings folder of its own, never the user's. The folder is
// made and named in the environment before main() creates the application (Qt looks the place
// up once) and is removed at exit, so no test sees the machine's settings or another test's.
// The data folder goes along, for anything that would keep files there.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct PrivateSettingsFolder {
    QTemporaryDir Folder;
    PrivateSettingsFolder() {
        const QString config = Folder.filePath(QStringLiteral("config"));
        const QString data = Folder.filePath(QStringLiteral("data"));
        QDir().mkpath(config);
        QDir().mkpath(data);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    }
};

const PrivateSettingsFolder privateSettingsFolder;

} // namespace
