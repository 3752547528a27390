#include "qtdialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

Dialogs::Answer QtDialogs::MessageBox(const QString &text, const QString &title, Buttons buttons) {
    QMessageBox box(
        QMessageBox::NoIcon, title, text,
        buttons == Buttons::Ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel, parent_);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

void QtDialogs::ShowError(const QString &text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Veltrane"), text, QMessageBox::Ok,
                    parent_);
    box.exec();
}

QString QtDialogs::ToQtFilter(const QString &filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // QFileDialog reads the patterns from the last parenthesised group, split at blanks,
        // so they always go last in that form; the dialog hides that group again, and the user
        // sees each description exactly as written, "(*.jpg;*.jpeg;...)" included.
        entries << parts[i] + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

std::optional<QString> QtDialogs::RunSaveDialog(const QString &initialName, const QString &filter) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilter(ToQtFilter(filter));
    dialog.selectFile(initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::SaveFileName(const QString &initialName, const QString &filter) {
    return RunSaveDialog(initialName, filter);
}

std::optional<QString> QtDialogs::SavePictureName(const QString &initialName,
                                                  const QString &filter) {
    return RunSaveDialog(initialName, filter);
}

std::optional<QString> QtDialogs::OpenFileName() {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!lastOpened_.isEmpty())
        dialog.selectFile(lastOpened_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    lastOpened_ = dialog.selectedFiles().constFirst();
    return lastOpened_;
}
