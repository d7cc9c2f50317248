/*
 * Defines five of the header's categories, each reporting warnings and above unless switched on.
 */
#include "common/logging.h"

Q_LOGGING_CATEGORY(lcApp, "hoardwell.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcInventory, "hoardwell.inventory", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEditors, "hoardwell.editors", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSmtp, "hoardwell.smtp", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTable, "hoardwell.table", QtWarningMsg)
