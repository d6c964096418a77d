#pragma once
// The where-terms by which the lists take in, beside the user's own rows, those of the accounts
// the user is a member of. How far a membership reaches (every team, or the teams of its scopes)
// is the backend's rules' to decide; these terms only do not hold such rows back.
// ID is the GraphQL variable of the user's id, such as "$id".

// Terms of a teams bool_exp: of an account the user is a member of, or granted to them.
#define KV_TEAMS_OF_MEMBERSHIPS(ID)                                                              \
    "{coach: {owned_accounts: {members: {user_id: {_eq: " ID "}}}}}, {member_scopes: {member:"   \
    " {user_id: {_eq: " ID "}}}}"

// Terms of a teams bool_exp: coached by the user, or reached through a membership.
#define KV_TEAMS_REACHED(ID) "{coach_user_id: {_eq: " ID "}}, " KV_TEAMS_OF_MEMBERSHIPS(ID)

// Terms of a players bool_exp: active on a team of an account the user is a member of, or on a
// team granted to them (each one relationship shallower than the teams' terms, to stay within
// the store's filter depth under the players' own nested reads).
#define KV_PLAYERS_OF_MEMBERSHIPS(ID)                                                            \
    "{team_players: {is_active: {_eq: true}, team: {member_scopes: {member: {user_id: {_eq: " ID \
    "}}}}}}, {coach: {owned_accounts: {members: {user_id: {_eq: " ID "}}}}}"

// Terms of a sessions bool_exp: the user's, or of an account they are a member of, or of a team
// granted to them.
#define KV_SESSIONS_REACHED(ID)                                                                  \
    "{user_id: {_eq: " ID "}}, {user: {owned_accounts: {members: {user_id: {_eq: " ID "}}}}},"   \
    " {session_teams: {team: {member_scopes: {member: {user_id: {_eq: " ID "}}}}}}"
