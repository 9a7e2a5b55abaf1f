#pragma once

#include <QShowEvent>

// A window whose own start, FormShow, runs once: at its first show, after the base class has
// handled it. A later show (a restore from the task bar, a show after a hide) leaves it be.
//   class TfrmCamWiz : public FirstShow<QDialog>
//   {
//       ...
//       void FormShow() override; // the device check and the preview's start
//   };
template <class Base> class FirstShow : public Base
{
public:
    using Base::Base;

protected:
    virtual void FormShow() = 0;

    void showEvent(QShowEvent* event) override
    {
        Base::showEvent(event);
        if (m_shown)
            return;
        m_shown = true;
        FormShow();
    }

private:
    bool m_shown = false;
};
