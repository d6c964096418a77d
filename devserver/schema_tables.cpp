/*
 * Holds the store's whole schema as one text in a small line-based notation: columns and keys,
 * relationships between tables, and the row rules for users who are not administrators. The
 * function only hands out a view of a string literal, which stays valid for the life of the
 * program; Schema::parse is what takes such a text and throws on a fault. Macros build on one
 * another, and table rules use them through relationship names, so session_players reaches SESSION
 * through its own "session" relationship. Renaming a relationship, or changing a macro, therefore
 * affects rules in other tables as well.
 */
#include "devserver/schema.h"

namespace kv::devserver {

// The store's tables, in one place.
//
//   macro NAME <bool_exp>           a row rule fragment, used as @NAME
//   table NAME
//     <column> <type> [!] [=default] [gen <sql>]   ! = not null; default uuid, now, caller (the
//                                   signed-in user's id) or a JSON literal
//     pk <columns>                  primary key, constraint "<table>_pkey"
//     unique <name> <columns> [where <sql>]   a column written col? counts its null as one value
//     index <columns>               a plain index
//     fk <column> <table>.<column> [cascade|setnull]
//     obj|arr <name> <target> <local>=<remote> ...
//     select|write|check <bool_exp>|all|none
//     anon <columns,...> <bool_exp>|all
//     cols <columns,...>            the only columns a signed-in user reads (default all)
//     guard <columns,...> <bool_exp>   an update that sets one of these columns is refused on
//                                   a row outside bool_exp (a permission error)
//     wcols <columns,...>           the only columns a signed-in user updates (default all)
//     peer <columns,...> <relationships,...|-> <bool_exp>   rows a signed-in user also reads
//                                   when a read of the table (selection, filter, order) names
//                                   only these columns and relationships
//
// Types: uuid text int numeric bool timestamptz date jsonb.
// Rules name the session through "X-Hasura-User-Id" and "X-Hasura-Account-Ids". A member of an
// account reaches all of the owner's teams, sessions and players with an all-teams level or as
// one who manages people (who could grant themselves any team); any other member reaches only
// the teams of their scopes and what hangs on those teams. A member writes only where that reach
// is at the level "write" (the *_EDIT rules): a read level lets them see and change nothing; a
// write scope edits a team and what hangs on it, while a session row itself, and a membership
// row's check, stay with those who own it or edit the whole account.
// write defaults to select, check to write; platform_admin is not bound by rules. A check
// never reaches ownership through the kind of row it checks, so that an insert cannot grant
// itself access (a team linked to someone else's session, a player put into one's own team).
std::string_view schemaDefinition() {
    // The KV delimiter lets JSON quotes and SQL parentheses stand unescaped. WHOLE_ACCOUNT takes
    // any non-null all_teams_level, its _EDIT twin only "write" (or an owner or admin role).
    // TEAM_EDIT counts a write scope only while all_teams_level is null, so a member with
    // all-teams "read" gains no editing from a scope. In unique_session_player, "drill_id?" makes
    // two rows of one session and player with null drills collide; a null player_id never does. In
    // avg_speed_ms, 600 m over 120 s gives 5, and MAX(..., 1) keeps zero seconds from dividing by
    // zero. "authored" pairs a column with its author key.
    return R"KV(
macro UID "X-Hasura-User-Id"
macro ACC "X-Hasura-Account-Ids"
macro WHOLE_ACCOUNT {"members":{"user_id":{"_eq":@UID},"account_id":{"_in":@ACC},"declined_at":{"_is_null":true},"_or":[{"all_teams_level":{"_is_null":false}},{"role":{"_in":["owner","admin"]}}]}}
macro WHOLE_ACCOUNT_EDIT {"members":{"user_id":{"_eq":@UID},"account_id":{"_in":@ACC},"declined_at":{"_is_null":true},"_or":[{"all_teams_level":{"_eq":"write"}},{"role":{"_in":["owner","admin"]}}]}}
macro TEAM_OWN {"_or":[{"coach_user_id":{"_eq":@UID}},{"coach_account":@WHOLE_ACCOUNT},{"member_scopes":{"member":{"_and":[{"user_id":{"_eq":@UID}},{"account_id":{"_in":@ACC}},{"declined_at":{"_is_null":true}}]}}}]}
macro TEAM {"_or":[@TEAM_OWN,{"is_generic":{"_eq":true}}]}
macro TEAM_EDIT {"_or":[{"coach_user_id":{"_eq":@UID}},{"coach_account":@WHOLE_ACCOUNT_EDIT},{"member_scopes":{"level":{"_eq":"write"},"member":{"_and":[{"user_id":{"_eq":@UID}},{"account_id":{"_in":@ACC}},{"declined_at":{"_is_null":true}},{"all_teams_level":{"_is_null":true}}]}}}]}
macro PLAYER_OWN {"_or":[{"coach_id":{"_eq":@UID}},{"created_by_user_id":{"_eq":@UID}},{"user_id":{"_eq":@UID}},{"team_players":{"team":@TEAM_OWN}}]}
macro PLAYER {"_or":[@PLAYER_OWN,{"is_generic":{"_eq":true}}]}
macro PLAYER_EDIT {"_or":[{"coach_id":{"_eq":@UID}},{"created_by_user_id":{"_eq":@UID}},{"user_id":{"_eq":@UID}},{"team_players":{"team":@TEAM_EDIT}}]}
macro PLAYER_PROFILE {"_or":[{"user_id":{"_eq":@UID}},{"_and":[@PLAYER_EDIT,{"_or":[{"is_managed":{"_eq":true}},{"user_id":{"_is_null":true}}]}]}]}
macro SESSION {"_or":[{"user_id":{"_eq":@UID}},{"user_account":@WHOLE_ACCOUNT},{"session_teams":{"team":@TEAM_OWN}}]}
macro SESSION_EDIT {"_or":[{"user_id":{"_eq":@UID}},{"user_account":@WHOLE_ACCOUNT_EDIT},{"session_teams":{"team":@TEAM_EDIT}}]}
macro SESSION_OWN {"_or":[{"user_id":{"_eq":@UID}},{"user_account":@WHOLE_ACCOUNT_EDIT}]}
macro PLAYER_DIRECT {"_or":[{"coach_id":{"_eq":@UID}},{"created_by_user_id":{"_eq":@UID}},{"user_id":{"_eq":@UID}},{"is_generic":{"_eq":true}},{"coach_account":@WHOLE_ACCOUNT_EDIT}]}
macro POD {"_or":[{"coach_user_id":{"_eq":@UID}},{"user_id":{"_eq":@UID}},{"account_id":{"_in":@ACC}}]}
macro ACCOUNT {"_or":[{"id":{"_in":@ACC}},{"owner_user_id":{"_eq":@UID}}]}
macro PEOPLE {"_or":[{"owner_user_id":{"_eq":@UID}},{"members":{"_and":[{"user_id":{"_eq":@UID}},{"role":{"_in":["owner","admin"]}},{"declined_at":{"_is_null":true}}]}}]}
macro SELF {"user_id":{"_eq":@UID}}
macro TEMPLATE_SEEN {"_or":[{"created_by_user_id":{"_eq":@UID}},{"is_public":{"_eq":true}},{"is_system_template":{"_eq":true}}]}
macro TEMPLATE_OWN {"created_by_user_id":{"_eq":@UID}}

table user_roles
  id int !
  name text !
  tag text !
  pk id
  select all
  write none

table user
  id uuid ! =uuid
  name text
  surname text
  email text
  role_id int
  dob text
  contact_number text
  unsub_notifications bool =false
  avatar_key text
  player_id uuid
  coach_id uuid
  disabled bool =false
  is_demo bool =false
  last_sign_in_at timestamptz
  created_at timestamptz =now
  updated_at timestamptz =now
  deleted_at timestamptz
  pk id
  obj role user_roles role_id=id
  obj player_profile players id=user_id
  obj coach_profile coaches id=user_id
  arr players players id=user_id
  arr teams teams id=coach_user_id
  arr sessions sessions id=user_id
  arr owned_accounts account id=owner_user_id
  arr memberships account_member id=user_id
  select {"_or":[{"id":{"_eq":@UID}},{"players":@PLAYER},{"memberships":{"account_id":{"_in":@ACC}}},{"teams":@TEAM_OWN}]}
  write {"id":{"_eq":@UID}}
  check {"_and":[{"id":{"_eq":@UID}},{"_or":[{"role_id":{"_is_null":true}},{"role_id":{"_in":[1,2,3]}}]}]}
  wcols name,surname,dob,contact_number,avatar_key,unsub_notifications,role_id

table coaches
  id uuid ! =uuid
  user_id uuid
  preferred_sport text
  id_number text
  contact_number text
  school text
  club text
  age_group text
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  obj user user user_id=id
  select @SELF

table sports_enum
  value text !
  title text
  pk value
  select all
  write none

table sport_positions
  id uuid ! =uuid
  position text
  sport text
  position_group text
  pk id
  obj sport_enum sports_enum sport=value
  select all
  write none

table playing_categories
  code text !
  label text
  sort_order int
  is_active bool =true
  pk code
  select all
  write none

table generic_roster_config
  id uuid ! =uuid
  sport text
  session_type text
  max_players int
  pk id
  select all
  write none

table user_preferred_sports
  id uuid ! =uuid
  user_id uuid !
  sport_value text !
  created_at timestamptz =now
  pk id
  obj sports_enum sports_enum sport_value=value
  select @SELF

table organisation
  id uuid ! =uuid
  name text !
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  arr accounts account id=organisation_id
  select {"accounts":@ACCOUNT}
  write none

table account
  id uuid ! =uuid
  name text
  type text
  owner_user_id uuid
  organisation_id uuid
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  fk organisation_id organisation.id setnull
  obj owner user owner_user_id=id
  obj organisation organisation organisation_id=id
  arr members account_member id=account_id
  select @ACCOUNT
  write none

table account_member
  id uuid ! =uuid
  account_id uuid !
  user_id uuid
  invited_email text
  role text
  role_id int
  all_teams_level text
  invited_by_user_id uuid
  invite_token uuid =uuid
  invited_at timestamptz =now
  accepted_at timestamptz
  declined_at timestamptz
  expires_at timestamptz
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  unique idx_account_member_pending_invite account_id invited_email where user_id IS NULL AND declined_at IS NULL AND accepted_at IS NULL
  fk account_id account.id cascade
  obj account account account_id=id
  obj user user user_id=id
  obj inviter user invited_by_user_id=id
  arr scopes member_scope id=account_member_id
  select {"_or":[{"account":@ACCOUNT},{"user_id":{"_eq":@UID}}]}
  write {"account":@PEOPLE}
  check {"_and":[{"account":@PEOPLE},{"_or":[{"role":{"_is_null":true}},{"role":{"_neq":"owner"}}]}]}

table member_scope
  id uuid ! =uuid
  account_member_id uuid !
  team_id uuid
  player_id uuid
  level text
  created_at timestamptz =now
  pk id
  unique member_scope_unique_team account_member_id team_id
  fk account_member_id account_member.id cascade
  fk team_id teams.id cascade
  obj member account_member account_member_id=id
  obj team teams team_id=id
  select {"member":{"_or":[{"account":@ACCOUNT},{"user_id":{"_eq":@UID}}]}}
  write {"member":{"account":@PEOPLE}}

table teams
  id uuid ! =uuid
  name text !
  sport text
  description text
  coach_user_id uuid
  age_group text
  level text
  location text
  contact_email text
  season text
  is_generic bool =false
  created_at timestamptz =now
  updated_at timestamptz =now
  deleted_at timestamptz
  pk id
  obj coach user coach_user_id=id
  obj coach_account account coach_user_id=owner_user_id
  arr team_players team_players id=team_id
  arr players players id=team_id
  arr session_teams session_teams id=team_id
  arr member_scopes member_scope id=team_id
  select @TEAM
  write @TEAM_EDIT

table players
  id uuid ! =uuid
  user_id uuid
  first_name text
  last_name text
  preferred_sport text
  position text
  age_group text
  school text
  club text
  id_number text
  contact_number text
  team_id uuid
  coach_id uuid
  created_by_user_id uuid
  is_managed bool =false
  is_generic bool =false
  date_of_birth date
  personal_max_speed_ms numeric
  last_max_speed_date timestamptz
  weight_kg numeric
  height_cm numeric
  acwr_current numeric
  acwr_updated_at timestamptz
  load_risk_level text
  hmld_7d_avg numeric
  hmld_28d_avg numeric
  explosive_7d_avg numeric
  explosive_28d_avg numeric
  last_session_date timestamptz
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  fk team_id teams.id setnull
  obj user user user_id=id
  obj coach user coach_id=id
  obj coach_account account coach_id=owner_user_id
  obj team teams team_id=id
  arr team_players team_players id=player_id
  arr player_sports player_sports id=player_id
  arr sports player_sports id=player_id
  arr session_players session_players id=player_id
  arr session_data session_data id=player_id
  arr return_to_play return_to_play id=player_id
  select @PLAYER
  write @PLAYER_EDIT
  guard first_name,last_name,age_group,contact_number,school,club,id_number,height_cm,date_of_birth,preferred_sport,is_managed,user_id,coach_id,created_by_user_id @PLAYER_PROFILE

table player_sports
  id uuid ! =uuid
  player_id uuid !
  sport_value text !
  is_primary bool =false
  created_at timestamptz =now
  pk id
  unique player_sports_player_id_sport_value_key player_id sport_value
  fk player_id players.id cascade
  obj player players player_id=id
  obj sport sports_enum sport_value=value
  select {"player":@PLAYER}
  write {"player":@PLAYER_PROFILE}

table pod
  id uuid ! =uuid
  name text
  device_serial text
  firmware_version text
  gps_module_type text
  status text
  location text
  linked bool =false
  battery_percentage int
  last_battery_update timestamptz
  last_synced timestamptz
  user_id uuid =caller
  coach_user_id uuid =caller
  account_id uuid
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  unique pod_device_serial_key device_serial
  fk account_id account.id setnull
  obj user user user_id=id
  obj coach_user user coach_user_id=id
  obj account account account_id=id
  arr session_data session_data id=pod_id
  select @POD

table team_players
  id uuid ! =uuid
  team_id uuid !
  player_id uuid !
  jersey_number text
  role text ="player"
  is_active bool =true
  joined_at timestamptz =now
  left_at timestamptz
  notes text
  default_pod_id uuid
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  unique team_players_team_id_player_id_key team_id player_id
  fk team_id teams.id cascade
  fk player_id players.id cascade
  fk default_pod_id pod.id setnull
  obj team teams team_id=id
  obj player players player_id=id
  obj pod pod default_pod_id=id
  select {"_or":[{"team":@TEAM},{"player":@PLAYER_OWN}]}
  write {"_or":[{"team":@TEAM_EDIT},{"player":@PLAYER_EDIT}]}
  check {"_and":[{"team":@TEAM_EDIT},{"player":@PLAYER_DIRECT}]}

table session_templates
  id uuid ! =uuid
  name text !
  description text
  sport text
  activity text
  created_by_user_id uuid
  is_public bool =false
  is_system_template bool =false
  expected_duration_minutes int
  session_classification text
  session_intensity text
  ball_in_play bool
  created_at timestamptz =now
  updated_at timestamptz =now
  deleted_at timestamptz
  pk id
  arr template_drills template_drills id=template_id
  arr match_template_periods match_template_periods id=template_id
  select @TEMPLATE_SEEN
  write @TEMPLATE_OWN

table template_drills
  id uuid ! =uuid
  template_id uuid !
  name text !
  description text
  planned_duration_minutes int
  order_index int
  created_at timestamptz =now
  updated_at timestamptz =now
  deleted_at timestamptz
  pk id
  fk template_id session_templates.id cascade
  obj template session_templates template_id=id
  select {"template":@TEMPLATE_SEEN}
  write {"template":@TEMPLATE_OWN}

table match_template_periods
  id uuid ! =uuid
  template_id uuid !
  period_name text !
  period_number int
  planned_duration_minutes int
  is_break bool =false
  created_at timestamptz =now
  updated_at timestamptz =now
  deleted_at timestamptz
  pk id
  fk template_id session_templates.id cascade
  obj template session_templates template_id=id
  select {"template":@TEMPLATE_SEEN}
  write {"template":@TEMPLATE_OWN}

table sessions
  id uuid ! =uuid
  name text
  user_id uuid
  date timestamptz
  activity text
  sport text
  pod_id uuid
  start_time timestamptz
  end_time timestamptz
  session_classification text
  session_intensity text
  expected_duration_minutes int
  ball_in_play bool
  template_id uuid
  session_status text ="planned"
  created_at timestamptz =now
  updated_at timestamptz =now
  deleted_at timestamptz
  pk id
  fk template_id session_templates.id setnull
  index user_id deleted_at start_time created_at
  obj user user user_id=id
  obj user_account account user_id=owner_user_id
  obj session_template session_templates template_id=id
  arr session_segments session_segments id=session_id
  arr session_drills session_drills id=session_id
  arr session_match_periods session_match_periods id=session_id
  arr session_teams session_teams id=session_id
  arr session_players session_players id=session_id
  arr player_pod_assignments player_pod_assignments id=session_id
  arr session_events session_events id=session_id
  arr session_data session_data id=session_id
  select @SESSION
  write @SESSION_OWN
  peer date,deleted_at - {"session_players":{"category_at_session":{"_is_null":false}}}

table session_teams
  id uuid ! =uuid
  session_id uuid !
  team_id uuid !
  added_at timestamptz =now
  added_by_user_id uuid
  created_at timestamptz =now
  pk id
  unique session_teams_session_id_team_id_key session_id team_id
  fk session_id sessions.id cascade
  fk team_id teams.id cascade
  obj session sessions session_id=id
  obj team teams team_id=id
  select {"_or":[{"session":@SESSION},{"team":@TEAM_OWN}]}
  write {"session":@SESSION_EDIT}
  check {"_and":[{"session":@SESSION_OWN},{"team":{"_or":[@TEAM_EDIT,{"is_generic":{"_eq":true}}]}}]}

table session_players
  id uuid ! =uuid
  session_id uuid !
  player_id uuid !
  status text
  invited_at timestamptz =now
  responded_at timestamptz
  attended_at timestamptz
  notes text
  position text
  is_starter bool
  category_at_session text
  age_at_session int
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  unique session_players_session_id_player_id_key session_id player_id
  fk session_id sessions.id cascade
  fk player_id players.id cascade
  obj session sessions session_id=id
  obj player players player_id=id
  select {"session":@SESSION}
  write {"session":@SESSION_EDIT}
  peer session_id,player_id,position,category_at_session session {"category_at_session":{"_is_null":false}}

table session_segments
  id uuid ! =uuid
  session_id uuid !
  player_id uuid
  title text
  start numeric
  end numeric
  created_at timestamptz =now
  updated_at timestamptz =now
  deleted_at timestamptz
  pk id
  fk session_id sessions.id cascade
  obj session sessions session_id=id
  obj player players player_id=id
  select {"session":@SESSION}
  write {"session":@SESSION_EDIT}

table session_drills
  id uuid ! =uuid
  session_id uuid !
  template_drill_id uuid
  name text !
  description text
  objectives text
  equipment text
  planned_duration_minutes int
  actual_duration_minutes int
  order_index int
  drill_category text
  intensity_level text
  drill_status text ="pending"
  started_at timestamptz
  completed_at timestamptz
  created_at timestamptz =now
  updated_at timestamptz =now
  deleted_at timestamptz
  pk id
  fk session_id sessions.id cascade
  obj session sessions session_id=id
  select {"session":@SESSION}
  write {"session":@SESSION_EDIT}

table session_match_periods
  id uuid ! =uuid
  session_id uuid !
  template_period_id uuid
  period_name text !
  period_number int
  planned_duration_minutes int
  actual_duration_minutes int
  is_break bool =false
  period_status text ="pending"
  started_at timestamptz
  completed_at timestamptz
  created_at timestamptz =now
  updated_at timestamptz =now
  deleted_at timestamptz
  pk id
  fk session_id sessions.id cascade
  obj session sessions session_id=id
  select {"session":@SESSION}
  write {"session":@SESSION_EDIT}

table session_events
  id uuid ! =uuid
  session_id uuid !
  event_type text
  event_time_seconds numeric
  drill_id uuid
  period_id uuid
  player_id uuid
  description text
  severity text
  metadata jsonb
  created_by_user_id uuid
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  fk session_id sessions.id cascade
  fk drill_id session_drills.id setnull
  fk period_id session_match_periods.id setnull
  obj session sessions session_id=id
  obj player players player_id=id
  obj drill session_drills drill_id=id
  obj period session_match_periods period_id=id
  select {"session":@SESSION}
  write {"session":@SESSION_EDIT}

table player_pod_assignments
  id uuid ! =uuid
  session_id uuid !
  player_id uuid
  pod_id uuid !
  assigned_at timestamptz =now
  assigned_by_user_id uuid
  unassigned_at timestamptz
  notes text
  source_filename text
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  unique player_pod_assignments_session_id_pod_id_filename_key session_id pod_id source_filename? where unassigned_at IS NULL
  fk session_id sessions.id cascade
  fk pod_id pod.id cascade
  obj session sessions session_id=id
  obj player players player_id=id
  obj pod pod pod_id=id
  select {"session":@SESSION}
  write {"session":@SESSION_EDIT}

table pod_sync_log
  id uuid ! =uuid
  pod_id uuid
  session_id uuid
  sync_started_at timestamptz
  sync_completed_at timestamptz
  data_points_received int
  data_points_processed int
  errors_count int
  avg_gps_quality numeric
  battery_at_sync int
  created_at timestamptz =now
  pk id
  fk pod_id pod.id cascade
  fk session_id sessions.id cascade
  obj pod pod pod_id=id
  obj session sessions session_id=id
  select {"_or":[{"pod":@POD},{"session":@SESSION}]}
  write {"_or":[{"pod":@POD},{"session":@SESSION_EDIT}]}

table session_data
  id uuid ! =uuid
  session_id uuid !
  drill_id uuid
  player_id uuid
  pod_id uuid
  pod_label text
  raw_data_url text
  data_source text
  source_filename text
  processed_at timestamptz
  position text
  total_distance_m numeric
  distance_per_min numeric
  hmld_distance_m numeric
  hmld_percentage numeric
  hmld_per_min numeric
  activity_distance_2ms numeric
  activity_percentage numeric
  hsr_distance_m numeric
  hsr_efforts int
  sprint_distance_m numeric
  sprint_efforts int
  explosive_distance_m numeric
  max_speed_ms numeric
  personal_max_percentage numeric
  above_90_percent_max bool
  seconds_above_90_percent_max int
  accelerations_3ms int
  accelerations_per_min numeric
  max_acceleration numeric
  decelerations_3ms int
  hie_count int
  hie_per_min numeric
  session_type text
  session_intensity text
  full_or_drill text
  ball_in_play bool
  load_score numeric
  fatigue_index numeric
  recovery_score numeric
  gps_quality_percentage numeric
  data_gaps_count int
  detailed_metrics jsonb
  power_play_count int
  impact_count int
  distance_to_max_speed_m numeric
  momentum_peak numeric
  energy_kcal numeric
  player_load numeric
  acceleration_index numeric
  jump_count int
  jump_load numeric
  rhie_bout_count int
  movement_area_m2 numeric
  metabolic_power_zone_distribution jsonb
  speed_zone_distribution jsonb
  impact_zone_distribution jsonb
  hr_load numeric
  hr_max_bpm int
  time_in_red_zone_min numeric
  hr_zone_times jsonb
  work_ratio numeric
  cod_count int
  cod_severity_avg numeric
  ima_events jsonb
  lateral_movement_distance_m numeric
  collision_load numeric
  peak_distance_1min_m numeric
  peak_distance_3min_m numeric
  peak_distance_5min_m numeric
  time_on_pitch_seconds int
  bowling_delivery_count int
  duration_seconds int gen CASE WHEN json_valid(detailed_metrics) AND json_type(detailed_metrics, '$.duration_seconds') IN ('integer', 'real') THEN CAST(json_extract(detailed_metrics, '$.duration_seconds') AS INTEGER) ELSE time_on_pitch_seconds END
  avg_speed_ms numeric gen CASE WHEN total_distance_m IS NULL THEN NULL WHEN json_valid(detailed_metrics) AND json_type(detailed_metrics, '$.duration_seconds') IN ('integer', 'real') THEN total_distance_m * 1.0 / MAX(CAST(json_extract(detailed_metrics, '$.duration_seconds') AS INTEGER), 1) WHEN time_on_pitch_seconds IS NOT NULL THEN total_distance_m * 1.0 / MAX(time_on_pitch_seconds, 1) ELSE NULL END
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  unique unique_session_player session_id player_id drill_id?
  index session_id drill_id
  index session_id pod_id
  index player_id drill_id
  fk session_id sessions.id cascade
  fk player_id players.id cascade
  fk pod_id pod.id setnull
  fk drill_id session_drills.id cascade
  obj session sessions session_id=id
  obj player players player_id=id
  obj pod pod pod_id=id
  obj drill session_drills drill_id=id
  arr gps_data_points_caches gps_data_points_cache id=session_data_id
  select {"session":@SESSION}
  write {"session":@SESSION_EDIT}
  peer session_id,player_id,drill_id,max_speed_ms,distance_per_min,total_distance_m,load_score,hmld_distance_m,hsr_distance_m,sprint_distance_m,accelerations_3ms - {"drill_id":{"_is_null":true}}

table gps_data_points_cache
  id uuid ! =uuid
  session_data_id uuid !
  pod_id uuid
  player_id uuid
  timestamp timestamptz
  elapsed_seconds numeric
  sequence_index int
  latitude numeric
  longitude numeric
  velocity numeric
  acceleration numeric
  deceleration numeric
  direction numeric
  distance_delta numeric
  distance_cumulative numeric
  speed_zone int
  is_high_acceleration bool
  is_high_deceleration bool
  is_hie bool
  metabolic_power numeric
  metabolic_load numeric
  heart_rate numeric
  gps_quality numeric
  gyro_x numeric
  gyro_y numeric
  gyro_z numeric
  sample_rate int
  created_at timestamptz =now
  pk id
  fk session_data_id session_data.id cascade
  obj session_data session_data session_data_id=id
  select {"session_data":{"session":@SESSION}}
  write {"session_data":{"session":@SESSION_EDIT}}

table metric_thresholds
  id uuid ! =uuid
  team_id uuid
  session_id uuid
  sprint_mode text
  hsr_mode text
  sprint_threshold_ms numeric
  hsr_threshold_ms numeric
  activity_threshold_ms numeric
  jog_run_boundary_ms numeric
  sprint_percent_of_max numeric
  hsr_percent_of_max numeric
  high_accel_ms2 numeric
  high_decel_ms2 numeric
  accel_zone2_ms2 numeric
  accel_zone3_ms2 numeric
  hmld_wkg numeric
  power_play_velocity_ms numeric
  power_play_accel_ms2 numeric
  impact_decel_ms2 numeric
  impact_threshold_g numeric
  impact_min_speed_drop_ms numeric
  age_group_preset text
  label text
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  unique metric_thresholds_team_id_key team_id where session_id IS NULL
  unique metric_thresholds_session_id_key session_id where session_id IS NOT NULL
  fk team_id teams.id cascade
  fk session_id sessions.id cascade
  obj team teams team_id=id
  obj session sessions session_id=id
  select {"_or":[{"team":@TEAM},{"session":@SESSION}]}
  write {"_or":[{"team":@TEAM_EDIT},{"session":@SESSION_EDIT}]}

table metric_profile_overrides
  id uuid ! =uuid
  team_id uuid
  session_id uuid
  sport text
  age_group text
  overrides jsonb
  label text
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  unique metric_profile_overrides_team_id_key team_id where session_id IS NULL
  fk team_id teams.id cascade
  fk session_id sessions.id cascade
  obj team teams team_id=id
  obj session sessions session_id=id
  select {"_or":[{"team":@TEAM},{"session":@SESSION}]}
  write {"_or":[{"team":@TEAM_EDIT},{"session":@SESSION_EDIT}]}

table user_metric_preferences
  user_id uuid !
  visible_keys jsonb
  updated_at timestamptz =now
  pk user_id
  select @SELF

table session_metric_selection
  session_id uuid !
  visible_keys jsonb
  updated_by uuid
  updated_at timestamptz =now
  pk session_id
  fk session_id sessions.id cascade
  obj session sessions session_id=id
  select {"session":@SESSION}
  write {"session":@SESSION_EDIT}

table session_metric_visibility
  id uuid ! =uuid
  session_id uuid !
  metric_key text !
  is_visible bool =true
  updated_by uuid
  updated_at timestamptz =now
  pk id
  unique session_metric_visibility_session_id_metric_key_key session_id metric_key
  fk session_id sessions.id cascade
  obj session sessions session_id=id
  select {"session":@SESSION}
  write {"session":@SESSION_EDIT}

table return_to_play
  id uuid ! =uuid
  player_id uuid !
  injury_type text
  injury_description text
  injury_date date
  expected_return_date date
  current_stage text
  stage_started_at timestamptz
  stage_history jsonb
  medical_clearance bool =false
  medical_clearance_date timestamptz
  medical_notes text
  baseline_distance_m numeric
  notes jsonb
  load_data jsonb
  is_active bool =true
  completed_at timestamptz
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  fk player_id players.id cascade
  obj player players player_id=id
  select {"player":@PLAYER_OWN}
  write {"player":@PLAYER_EDIT}
  authored notes author_id

table notification_type
  value text !
  title text
  pk value
  select all
  write none

table notification
  id uuid ! =uuid
  user_id uuid
  title text
  message text
  read bool =false
  data jsonb
  topic text
  type text
  created_at timestamptz =now
  pk id
  obj notification_type notification_type type=value
  select @SELF

table faq
  id uuid ! =uuid
  name text
  question text
  category text
  created_at timestamptz =now
  deleted_at timestamptz
  pk id
  arr answers faq_answers id=question_id
  select all
  write none

table faq_answers
  id uuid ! =uuid
  question_id uuid
  name text
  answer text
  pk id
  fk question_id faq.id cascade
  select all
  write none

table feature_flags
  id uuid ! =uuid
  key text !
  name text
  description text
  enabled bool =false
  category text
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  unique feature_flags_key_key key
  select all
  write none
  cols key,enabled
  anon key,enabled all

table system_settings
  id uuid ! =uuid
  key text !
  name text
  value text
  type text
  description text
  category text
  is_public bool =false
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  unique system_settings_key_key key
  select {"_or":[{"is_public":{"_eq":true}},{"key":{"_eq":"maintenance_mode"}}]}
  write none
  anon id,key,value,updated_at {"_or":[{"is_public":{"_eq":true}},{"key":{"_eq":"maintenance_mode"}}]}

table audit_logs
  id uuid ! =uuid
  timestamp timestamptz =now
  user_id uuid
  user_name text
  action text
  entity_type text
  entity_id text
  entity_name text
  severity text
  description text
  metadata jsonb
  ip_address text
  user_agent text
  changes jsonb
  created_at timestamptz =now
  pk id
  select none

table security_events
  id uuid ! =uuid
  timestamp timestamptz =now
  event_type text
  user_id uuid
  ip_address text
  severity text
  description text
  metadata jsonb
  resolved bool =false
  resolved_at timestamptz
  resolved_by uuid
  created_at timestamptz =now
  pk id
  select none

table email_message
  id uuid ! =uuid
  ses_message_id text
  template text
  recipient text
  status text
  created_at timestamptz =now
  updated_at timestamptz =now
  pk id
  arr events email_event ses_message_id=ses_message_id
  index created_at status
  select none

table email_event
  id uuid ! =uuid
  ses_message_id text
  event_type text
  occurred_at timestamptz =now
  pk id
  index event_type occurred_at ses_message_id
  select none

table position_age_benchmarks
  id uuid ! =uuid
  sport text !
  category text !
  competition_year int
  position_group text
  position text
  metric_key text !
  sample_size int =0
  mean numeric
  p50 numeric
  p90 numeric
  source text
  computed_at timestamptz =now
  pk id
  unique position_age_benchmarks_key sport category position_group? position? metric_key competition_year?
  select all
  write none
)KV";
}

} // namespace kv::devserver
