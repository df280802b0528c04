#pragma once

#include <QCalendarWidget>
#include <QDateEdit>

class QLabel;

namespace tavirin {

// A month view that names its page as a Thai school writes it, "ธันวาคม 2569". Qt's own
// navigation bar shows the Gregorian year (Qt has no Buddhist calendar), so it is hidden and a
// bar of the same arrows with the Thai title stands in its place.
class ThaiCalendarWidget : public QCalendarWidget {
    Q_OBJECT
public:
    explicit ThaiCalendarWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void showTitle(int year, int month);

    QWidget* bar_ = nullptr;
    QLabel* title_ = nullptr;
};

// A date field that shows the Buddhist year, "10 ธ.ค. 2569", and reads the Buddhist year
// typed into it; its pop-up is a ThaiCalendarWidget. Its text is Qt's own "d MMM yyyy" in Thai
// with the year turned, four digits both ways, so that the day, the month and the year stay
// where Qt's editing looks for them (arrows, typing, moving between the parts).
class ThaiDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit ThaiDateEdit(QDate date, QWidget* parent = nullptr);

protected:
    QString textFromDateTime(const QDateTime& dateTime) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

}  // namespace tavirin
