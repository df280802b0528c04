#pragma once

#include <QDialog>

class QLabel;
class QSpinBox;

namespace tavirin {

class PowerOnAlarm;

// "เปิดเครื่องเอง": how many minutes before the first bell the PC switches itself on (0: it
// does not), when that is next, and what the RTC answered last. The alarm itself is set when
// the PC goes down (PowerOnAlarm); this only shows and asks.
class PowerDialog : public QDialog {
    Q_OBJECT
public:
    explicit PowerDialog(PowerOnAlarm& alarm, QWidget* parent = nullptr);

    // What the last save said, for the tests.
    QString lastMessage() const;

private:
    void save();
    void showState();

    PowerOnAlarm& alarm_;
    QSpinBox* minutes_ = nullptr;
    QLabel* next_ = nullptr;
    QLabel* answer_ = nullptr;
    QLabel* message_ = nullptr;
};

}  // namespace tavirin
