// Run -> "Transport...": the mobility model, which impurities scatter, the Hall factors and the
// Caughey-Thomas numbers of a typed material, as one choice the window remembers. The dialog
// says what the choice gives for the window's material (the model and parameter sets, or the
// core's refusal) as it is edited; OK keeps any choice whose numbers read, since the choice
// outlives the material on show.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "physics/calculation.h"
#include "transportchoice.h"
#include "ui_transportdialog.h"

class TransportDialog final : public QDialog, public Ui::TransportDialog {
    Q_OBJECT
  public:
    explicit TransportDialog(QWidget *parent = nullptr);

    // The form shows `choice`, judged for a sample of `material` with `inputs` (no material
    // chosen yet: empty).
    void Prepare(const TransportChoice &choice, const std::string &material,
                 const veltrane::RunInputs &inputs);
    // What the form holds.
    TransportChoice Choice() const;
    // What the choice gives for the material, as the form says it, and in a line for the
    // status bar.
    QString Verdict() const { return VerdictLabel->text(); }
    QString StatusText() const { return statusText_; }

    // OK: numbers that do not read (or that no material takes) keep the dialog open with the
    // core's message.
    void accept() override;

  private:
    std::array<QLineEdit *, 10> ParameterEdits() const;
    void ShowVerdict();

    std::string material_;
    veltrane::RunInputs inputs_;
    QString statusText_;
};
