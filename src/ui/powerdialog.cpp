/*
 * Shows and edits how many minutes before the first bell the PC switches itself on. The dialog
 * writes through PowerOnAlarm and shows the alarm's next wake time and its last answer. Save
 * stores the spin box value and reports the outcome in a label.
 */
#include "ui/powerdialog.h"

#include "scheduler/poweronalarm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavirin {

PowerDialog::PowerDialog(PowerOnAlarm& alarm, QWidget* parent) : QDialog(parent), alarm_(alarm) {
    setWindowTitle(QStringLiteral("เปิดเครื่องเอง"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    minutes_ = new QSpinBox(this);
    minutes_->setObjectName(QStringLiteral("powerOnMinutes"));
    minutes_->setRange(0, PowerOnAlarm::kMaxLeadMinutes);
    minutes_->setSuffix(QStringLiteral(" นาที"));
    // A value of 0 shows the special text, meaning the PC will not switch itself on.
    minutes_->setSpecialValueText(QStringLiteral("ไม่เปิดเครื่องเอง"));
    minutes_->setValue(alarm_.leadMinutes());
    form->addRow(QStringLiteral("เปิดเครื่องเองก่อนออดแรก"), minutes_);
    layout->addLayout(form);

    next_ = new QLabel(this);
    next_->setObjectName(QStringLiteral("powerOnNext"));
    answer_ = new QLabel(this);
    answer_->setObjectName(QStringLiteral("powerOnAnswer"));
    answer_->setWordWrap(true);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("powerOnMessage"));
    message_->setWordWrap(true);
    auto* note = new QLabel(
        QStringLiteral("เครื่องจะตั้งเวลาเปิดตัวเองทุกครั้งที่ปิดเครื่อง ต้องเปิดตัวเลือก "
                       "\"เปิดเครื่องตามเวลา (RTC alarm)\" ใน BIOS/UEFI ไว้ด้วย"),
        this);
    note->setWordWrap(true);
    for (QLabel* l : {next_, answer_, message_, note}) layout->addWidget(l);

    auto* buttons = new QDialogButtonBox(this);
    auto* saveButton = buttons->addButton(QStringLiteral("บันทึก"), QDialogButtonBox::AcceptRole);
    saveButton->setObjectName(QStringLiteral("powerOnSave"));
    auto* close = buttons->addButton(QStringLiteral("ปิด"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // Saving keeps the box open: it shows the next wake of the new setting.
    connect(saveButton, &QPushButton::clicked, this, &PowerDialog::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The labels are refreshed whenever the alarm changes, not only after a save from this box.
    connect(&alarm_, &PowerOnAlarm::changed, this, &PowerDialog::showState);
    showState();
}

void PowerDialog::save() {
    const Outcome o = alarm_.setLeadMinutes(minutes_->value());
    // Shows a saved notice on Done; on any other status it shows the reason the alarm gave.
    message_->setText(o.status == Outcome::Status::Done ? QStringLiteral("บันทึกแล้ว") : o.reason);
    showState();
}

void PowerDialog::showState() {
    next_->setText(alarm_.nextWakeText());
    const QString last = alarm_.lastAnswer();
    answer_->setText(last.isEmpty() ? QString() : QStringLiteral("ครั้งล่าสุด: ") + last);
    // The line is hidden while there is no answer yet, so the box keeps no empty gap.
    answer_->setVisible(!last.isEmpty());
}

QString PowerDialog::lastMessage() const {
    // Empty until the first save, since nothing else in the dialog sets this label.
    return message_->text();
}

}  // namespace tavirin
