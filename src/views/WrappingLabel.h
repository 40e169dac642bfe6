#pragma once

#include <QLabel>

// A label that shows its whole text: long lines wrap at its width (between words, or between
// characters of Chinese text) and it asks its layout for the height of every line it has at that
// width, so a window that follows its layout grows to show them. Its width follows the layout's
// stretch, never the text: a long text makes it taller, not wider.
class WrappingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget *parent = nullptr);

    // Shows the text (plain, never markup) and takes the height its lines need.
    void setWholeText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int neededHeight() const;
    void followText();

    int m_askedHeight = -1;
};
