/*
 * Defines the provider that holds the profile page's selected panel.
 */
#include "app/providers/profile/profile_section_provider.h"

namespace kv {

const NotifierProvider<ProfileSelectedSection> profileSelectedSectionProvider;

} // namespace kv
