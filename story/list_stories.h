// The L command: lists the active stories.
#pragma once

void list_stories();
