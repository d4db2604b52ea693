#include "story/door_config.h"

StoryDoorSettings story_settings;
