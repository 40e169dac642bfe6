#pragma once

#include <QString>

// Every timer interval of the program, in one table. KELVO_TIME_SCALE (for example 0.01) scales
// them all so tests can run a 14-second verdict in 140 ms.
namespace Intervals {

inline constexpr int mainshow = 1000;
inline constexpr int dialupstatus = 1000;
inline constexpr int dialupcheck = 14000;
inline constexpr int Timer2 = 1000;
inline constexpr int rast12 = 4000;
inline constexpr int autodialstatusFirst = 20000;
inline constexpr int statuscheck = 218000;
inline constexpr int datecheck = 900000;
inline constexpr int vercheck = 15000;
inline constexpr int Timer1 = 2000;
inline constexpr int onechangetime = 15000;

// Waits of the automatic and one-key IP change.
inline constexpr int autochangeExtra = 10000;  // added to acltime seconds for autochangeline
inline constexpr int onechangeEnd = 12000;     // the lock's tail after onechangetime fires
inline constexpr int ipChangeNotice = 1000;    // after "ready to connect next line..." (automatic)
inline constexpr int oneKeyNotice = 2000;      // after "ready to connect next line..." (one-key)
inline constexpr int cleaningNotice = 1000;    // after "cleaning IE cache and cookies"
inline constexpr int nextLineDial = 2000;      // before the next line is dialled
inline constexpr int immediateChange = 1000;   // before the change that follows a dial's verdict

// Waits of the connection.
inline constexpr int ipshowOwnAccount = 1000;    // current-IP request after an own-credential dial
inline constexpr int ipshowLineCredentials = 9000; // … after a dial with line credentials
inline constexpr int l2tpServicesSettle = 10000; // after the L2TP services were restarted
inline constexpr int hangUpWait = 3000;          // bound of one hang-up (not scaled)

// A change of the settings store by another program is read once its writes have settled.
inline constexpr int settingsStoreSettle = 200;

// The network helper's bounds on a client connection.
inline constexpr int netdAnswerTaken = 3000; // a client that takes none of its answers for this long is dropped
inline constexpr int netdIdle = 30000;       // a connection that holds nothing and asks nothing is closed
inline constexpr int netdReturn = 10000;     // a helper that went away under the client is waited for this long (not scaled)

// Tool tips of the application (the main window sets them at its creation).
inline constexpr int hintPause = 0;         // before a hint shows
inline constexpr int hintHidePause = 10000; // a hint hides after
inline constexpr int hintShortPause = 100;  // between successive hints

// HTTP read time-outs.
inline constexpr int httpGetTimeout = 30000;
inline constexpr int httpPostTimeout = 2000;
inline constexpr int httpAuthPostTimeout = 4000;

// The factor from KELVO_TIME_SCALE (1 when unset or invalid).
double scale();
// ms scaled by the factor, at least 1.
int scaled(int ms);

} // namespace Intervals
