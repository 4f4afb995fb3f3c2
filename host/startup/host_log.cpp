/*
 * Defines the host log category; debug messages stay off by default.
 */
#include "startup/host_log.h"

Q_LOGGING_CATEGORY(lcHost, "kestrovane.host", QtInfoMsg)
