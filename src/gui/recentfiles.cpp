#include "recentfiles.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>

#include "appsettings.h"

namespace {
const QString kKey = QStringLiteral("recent/files");
}

RecentFiles::RecentFiles(QMenu *menu, std::function<void(const QString &)> open, QObject *parent)
    : QObject(parent), menu_(menu), open_(std::move(open)) {
    files_ = OpenSettings()->value(kKey).toStringList().mid(0, Capacity);
    files_.removeAll(QString());
    menu_->setToolTipsVisible(true);
    Rebuild();
}

void RecentFiles::Add(const QString &path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    files_.removeAll(absolute);
    files_.prepend(absolute);
    while (files_.size() > Capacity)
        files_.removeLast();
    Save();
    Rebuild();
}

void RecentFiles::Remove(const QString &path) {
    files_.removeAll(QFileInfo(path).absoluteFilePath());
    Save();
    Rebuild();
}

void RecentFiles::Clear() {
    files_.clear();
    Save();
    Rebuild();
}

void RecentFiles::SetAvailable(bool available) {
    available_ = available;
    menu_->menuAction()->setEnabled(available_ && !files_.isEmpty());
}

void RecentFiles::Save() const {
    const auto settings = OpenSettings();
    if (files_.isEmpty())
        settings->remove(kKey);
    else
        settings->setValue(kKey, files_);
}

void RecentFiles::Rebuild() {
    // An item may be the one whose pick is running now: it goes once that has returned.
    for (QAction *old : menu_->actions()) {
        menu_->removeAction(old);
        old->deleteLater();
    }
    const QFontMetrics metrics(menu_->font());
    int number = 1;
    for (const QString &file : files_) {
        // The name first, where the eye looks for it; the folder after it tells files of the
        // same name apart, shortened in its middle when long.
        const QFileInfo info(file);
        const QString folder =
            metrics.elidedText(QDir::toNativeSeparators(info.absolutePath()), Qt::ElideMiddle, 360);
        const auto plain = [](QString text) { return text.replace('&', QStringLiteral("&&")); };
        const QString name = plain(info.fileName());
        QAction *item = menu_->addAction(
            QStringLiteral("&%1 %2   (%3)").arg(number++).arg(name, plain(folder)));
        item->setToolTip(QDir::toNativeSeparators(file));
        connect(item, &QAction::triggered, this, [this, file] { open_(file); });
    }
    menu_->addSeparator();
    QAction *clear = menu_->addAction(QStringLiteral("Clear list"));
    clear->setObjectName(QStringLiteral("ClearRecentFiles"));
    clear->setEnabled(!files_.isEmpty());
    connect(clear, &QAction::triggered, this, &RecentFiles::Clear);
    SetAvailable(available_);
}
