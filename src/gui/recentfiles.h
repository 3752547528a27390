// File -> "Recent files": the last data files opened or saved, most recent first, remembered
// between sessions. Picking one hands its path to the window, which opens it as File -> Open
// does.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QMenu;

class RecentFiles final : public QObject {
    Q_OBJECT
  public:
    static constexpr int Capacity = 8;

    // Fills `menu` (owned by the caller) with the remembered list; `open` runs for a pick.
    RecentFiles(QMenu *menu, std::function<void(const QString &)> open, QObject *parent);

    QStringList Files() const { return files_; }
    // Puts the file first (once), dropping the oldest past the capacity.
    void Add(const QString &path);
    void Remove(const QString &path);
    void Clear();
    // Off while a run is in progress; an empty list is off as well.
    void SetAvailable(bool available);

  private:
    void Rebuild();
    void Save() const;

    QMenu *menu_;
    std::function<void(const QString &)> open_;
    QStringList files_;
    bool available_ = true;
};
