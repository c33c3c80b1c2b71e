#pragma once

#include "tform.h"
#include "ui_Unit1.h"

// The colour list: whenever the user selects an entry, its text goes into Edit1.
class TForm1 : public Platform::TForm
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void ListBox1Click();

private:
    bool isListInput(const QObject *watched, const QEvent *event) const;
    void settleList(QListWidgetItem *selectedBefore);

    Ui::TForm1 ui;
    // True while the user's input, the focus, or an assistive technology's request is
    // being delivered: only a selection change made then is the user's click.
    bool m_deliveringInput = false;
};
