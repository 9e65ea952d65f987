#pragma once

// The component unit of the shell: item-ID lists, the folder tree, the file list view and the
// change monitor that re-lists file list views when their folders change.

#include "shell/ChangeMonitor.h"
#include "shell/FileListViewRuviz.h"
#include "shell/FolderTreeView.h"
#include "shell/ItemIDList.h"
