#pragma once
// The Qt widget behind a toolkit object, for the toolkit's own test programs (which drive input
// through Qt's test facilities). Programs of the suite never use it.
class QWidget;
struct vobject;

QWidget *rovuzu_widget_of(vobject *obj);
// The toolkit object behind a widget (or one of its parents), or null.
vobject *rovuzu_object_of(QWidget *w);
