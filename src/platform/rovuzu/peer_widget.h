#pragma once
// The widget template that routes a Qt widget's events through the toolkit's class methods.
// Only the toolkit's own files include this header.
#include "kit_private.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>

#include <utility>

namespace rovuzu {

void peer_resized(vpeer *peer);

template <class Base> class Routed : public Base, public PeerWidget {
  public:
    template <class... A>
    explicit Routed(vpeer *p, A &&...args) : Base(std::forward<A>(args)...), peer_(p) {
        p->pw = this;
        p->widget = this;
        if (!p->inner)
            p->inner = this;
        set_owner(this, p->owner);
    }
    QWidget *widget() override { return this; }
    void baseEvent(QEvent *e) override {
        struct Passing {
            QEvent *&now;
            QEvent *outer;
            ~Passing() { now = outer; }
        } passing{passing_, passing_};
        passing_ = e;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            Base::mousePressEvent(static_cast<QMouseEvent *>(e));
            break;
        case QEvent::MouseButtonRelease:
            Base::mouseReleaseEvent(static_cast<QMouseEvent *>(e));
            break;
        case QEvent::MouseButtonDblClick:
            Base::mouseDoubleClickEvent(static_cast<QMouseEvent *>(e));
            break;
        case QEvent::MouseMove:
            Base::mouseMoveEvent(static_cast<QMouseEvent *>(e));
            break;
        case QEvent::KeyPress:
            Base::keyPressEvent(static_cast<QKeyEvent *>(e));
            break;
        case QEvent::KeyRelease:
            Base::keyReleaseEvent(static_cast<QKeyEvent *>(e));
            break;
        case QEvent::FocusIn:
            Base::focusInEvent(static_cast<QFocusEvent *>(e));
            break;
        case QEvent::FocusOut:
            Base::focusOutEvent(static_cast<QFocusEvent *>(e));
            break;
        case QEvent::Paint:
            Base::paintEvent(static_cast<QPaintEvent *>(e));
            break;
        default:
            break;
        }
    }
    vpeer *peer() const { return peer_; }

  protected:
    void mousePressEvent(QMouseEvent *e) override {
        if (qt_own(e))
            return Base::mousePressEvent(e);
        if (!route_event(peer_, e, vobjectBUTTON_DOWN, veventBUTTON_DOWN))
            e->ignore();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (qt_own(e))
            return Base::mouseReleaseEvent(e);
        if (!route_event(peer_, e, vobjectBUTTON_UP, veventBUTTON_UP))
            e->ignore();
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override {
        if (qt_own(e))
            return Base::mouseDoubleClickEvent(e);
        if (!route_event(peer_, e, vobjectBUTTON_DOWN, veventDOUBLE_CLICK))
            e->ignore();
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (qt_own(e))
            return Base::mouseMoveEvent(e);
        if (!route_event(peer_, e, vobjectMOTION, veventMOTION))
            e->ignore();
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e == passing_)
            return Base::keyPressEvent(e);
        if (!route_event(peer_, e, vobjectKEY_DOWN, veventKEY_DOWN))
            e->ignore();
    }
    void keyReleaseEvent(QKeyEvent *e) override {
        if (e == passing_)
            return Base::keyReleaseEvent(e);
        if (!route_event(peer_, e, vobjectKEY_UP, veventKEY_UP))
            e->ignore();
    }
    void focusInEvent(QFocusEvent *e) override {
        if (e == passing_)
            return Base::focusInEvent(e);
        route_event(peer_, e, vobjectFOCUS_ACQUIRE, veventFOCUS_IN);
    }
    // The focus leaves an item when it moves on within the item's window; a window that only
    // loses activation (another window comes to the front, a pop-up opens) keeps its focus item,
    // as it gets it back when the window is active again, so its item is not told (a text item
    // would take that for a commit).
    void focusOutEvent(QFocusEvent *e) override {
        if (e == passing_)
            return Base::focusOutEvent(e);
        if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) {
            Base::focusOutEvent(e);
            return;
        }
        route_event(peer_, e, vobjectFOCUS_LOSE, veventFOCUS_OUT);
    }
    void paintEvent(QPaintEvent *e) override {
        if (e == passing_)
            return Base::paintEvent(e);
        route_paint(peer_, e);
    }
    void resizeEvent(QResizeEvent *e) override {
        Base::resizeEvent(e);
        peer_resized(peer_);
    }

  private:
    vpeer *peer_;
    // The event being handed to Qt's own handler. That handler may call another of this widget's
    // handlers with the same event (QWidget takes a double click for a press) or with one it made
    // for the purpose (an item view, a press off its items): the event has been routed once, so
    // that call goes straight on to Qt's handler, where routing it again would hand the event
    // back to the first handler without end. An event of the window system that comes meanwhile
    // (a loop run by a notify) is routed as any other.
    QEvent *passing_ = nullptr;
    bool qt_own(const QEvent *e) const { return passing_ && (e == passing_ || !e->spontaneous()); }
};

} // namespace rovuzu
