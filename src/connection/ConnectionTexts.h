#pragma once

#include <QString>

struct DialCause;

// The connection's texts, each chosen by the one text-choice rule for a language mode.
namespace ConnectionTexts {

// Progress of a connect: the first status-bar panel, statuslabel and the linelabel prefix.
QString connectingPanel(int langmode);
QString connectingStatus(int langmode);
QString linePrefix(int langmode);

// A dial that could not be started: "Error cole:" + code + "-" + the dial's own text.
QString dialNotStarted(int langmode, int code, const QString &dialText);
// A dial that ended with an error code (602–1000): "Error:" + code + " " + reason.
QString dialError(int langmode, int code);
// What the dialer saw behind a failed dial (shown as a second line under the dial's error): the
// cause worded in the language; a program's own line and the names stay as they are.
QString dialCause(int langmode, const DialCause &cause);
// The 14-second verdict on a dial that neither came up nor failed.
QString noVerdict(int langmode);
// The entry or its credentials could not be written.
QString connectionHelp(int langmode);
// The account expired at login: the connect's refusal, and the word the user label and the
// connection's balloon show in place of the service's "expire".
QString accountExpired(int langmode);
QString expiredMark(int langmode);
QString lineMissing(int langmode);

QString connectedStatus(int langmode);
QString connectedPanel(int langmode);
// The tray balloon when the connection is announced.
QString connectedBalloon(int langmode, const QString &loginuser, const QString &accountinfo);

QString disconnectedStatus(int langmode); // after the disconnect command ("Disconected")
QString disconnectedPanel(int langmode);
QString droppedStatus(int langmode);
QString droppedBalloonTitle(int langmode);
QString droppedBalloonText(int langmode);

// The network may not be changed: not root and no network helper, or the helper refuses this
// user (reason: the helper's own words), or this run does not use it.
QString networkHelperMissing(int langmode);
QString networkHelperRefused(int langmode, const QString &reason);
// The helper would let this user in, but the run chose the direct backends (--platform linux).
QString networkHelperUnused(int langmode);

// L2TP preparation.
QString l2tpUnsupported(int langmode);
QString l2tpFirstUse(int langmode);
QString l2tpSettingStatus(int langmode);
QString l2tpForceQuestion(int langmode);
QString l2tpForceDone(int langmode);

} // namespace ConnectionTexts
