#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

// Answers the next modal window of type Widget (a box, a dialog, the pick's overlay) from
// inside its own event loop, once it is the active modal widget, and then closes it if the
// answer left it open: a check that fails inside the answer returns early, and the test
// goes on at once instead of waiting for the modal window until the time-out.
//
//     ModalAnswer<QMessageBox> answer([](QMessageBox *box) {
//     box->button(QMessageBox::Yes)->click(); }); window.mnu_file_recordclear()->trigger();
//     QVERIFY(answer.answered());
template<typename Widget> class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(Widget *)> answer)
        : m_answer(std::move(answer))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QPointer<Widget> modal = qobject_cast<Widget *>(QApplication::activeModalWidget());
            if (!modal)
                return;
            m_timer.stop();
            m_answered = true;
            m_answer(modal.data());
            if (modal && modal->isVisible())
                modal->close();
        });
        m_timer.start();
    }
    ModalAnswer(const ModalAnswer &) = delete;
    ModalAnswer &operator=(const ModalAnswer &) = delete;

    bool answered() const { return m_answered; }

private:
    std::function<void(Widget *)> m_answer;
    QTimer m_timer;
    bool m_answered = false;
};
