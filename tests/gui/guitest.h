// Shared pieces of the window tests: scripted dialogs that record what the window asked,
// and user-like ways to drive the combo boxes.
#pragma once

#include <QAbstractItemView>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "dialogs.h"
#include "tcombobox.h"
#include "tform1.h"

class FakeDialogs final : public Dialogs {
  public:
    struct Box {
        QString Text, Title;
        Buttons Kind;
    };
    std::vector<Box> Boxes;
    QStringList Errors;
    std::optional<QString> NextPath;

    Answer MessageBox(const QString &text, const QString &title, Buttons buttons) override {
        Boxes.push_back({text, title, buttons});
        return Answer::Ok;
    }
    void ShowError(const QString &text) override { Errors << text; }
    std::optional<QString> SaveFileName(const QString &, const QString &) override {
        return NextPath;
    }
    std::optional<QString> OpenFileName() override { return NextPath; }
    std::optional<QString> SavePictureName(const QString &, const QString &) override {
        return NextPath;
    }
};

// A window with scripted dialogs; `dialogs` stays owned by the window.
struct TestWindow {
    FakeDialogs *dialogs;
    std::unique_ptr<TForm1> form;

    TestWindow() {
        auto fake = std::make_unique<FakeDialogs>();
        dialogs = fake.get();
        form = std::make_unique<TForm1>(std::move(fake));
    }
    TForm1 *operator->() const { return form.get(); }
    TForm1 &operator*() const { return *form; }
};

// Opens the list and picks the item with this text, as a user does with the keyboard.
inline void PickItem(TComboBox *box, const QString &text) {
    const int index = box->findText(text, Qt::MatchExactly);
    QVERIFY2(index >= 0, qPrintable("no item " + text));
    box->showPopup();
    QAbstractItemView *view = box->view();
    view->setCurrentIndex(view->model()->index(index, box->modelColumn()));
    QTest::keyClick(view, Qt::Key_Return);
}

// Replaces the text by typing over it, one keystroke at a time (the first key replaces the
// selected text); the empty text is typed as a Backspace over the selection.
inline void TypeInto(QLineEdit *edit, const QString &text) {
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

inline void TypeInto(TComboBox *box, const QString &text) {
    TypeInto(box->lineEdit(), text);
}
