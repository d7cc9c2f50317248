#pragma once

#include <QLoggingCategory>

// One category per subsystem, quiet below warnings unless switched on, e.g.
// QT_LOGGING_RULES="hoardwell.inventory.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcApp)        // "hoardwell.app": start-up, single instance
Q_DECLARE_LOGGING_CATEGORY(lcInventory)  // "hoardwell.inventory": the open file
Q_DECLARE_LOGGING_CATEGORY(lcEditors)    // "hoardwell.editors": items and locations
Q_DECLARE_LOGGING_CATEGORY(lcTable)      // "hoardwell.table": the item table's searches and reads
Q_DECLARE_LOGGING_CATEGORY(lcSmtp)       // "hoardwell.smtp": the mail dialogue, credentials never in clear
