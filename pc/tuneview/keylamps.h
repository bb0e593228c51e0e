// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One lamp per key, lit while the module reports the key: what the engineer
// watches while touching the board.

#include <QWidget>

#include <cstdint>

namespace tuneview {

class KeyLamps : public QWidget
{
    Q_OBJECT
public:
    explicit KeyLamps(QWidget *parent = nullptr);

    void setKeys(int keys);
    int keys() const { return m_keys; }
    // TouchResult: bit k lights key k.
    void setResult(uint8_t result);
    bool isLit(int key) const { return m_result & (1u << key); }

    QSize sizeHint() const override;
    // The key whose lamp lies at x, -1 for none.
    int keyAt(int x) const;

signals:
    // The mouse held on a key's lamp: the engineer marks a touch.
    void held(int key);
    void released(int key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_keys = 4;
    uint8_t m_result = 0;
    int m_held = -1;
};

} // namespace tuneview
