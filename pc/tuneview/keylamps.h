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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_keys = 4;
    uint8_t m_result = 0;
};

} // namespace tuneview
