#pragma once
// The where-terms by which the team and session lists take in, beside the user's own rows, those
// of the accounts the user is a member of. How far a membership reaches (every team, or the teams
// of its scopes) is the backend's rules' to decide; these terms only do not hold such rows back.
// ID is the GraphQL variable of the user's id, such as "$id".

// Terms of a teams bool_exp: coached by the user, or of an account they are a member of, or
// granted to them.
#define KV_TEAMS_REACHED(ID)                                                                     \
    "{coach_user_id: {_eq: " ID "}}, {coach: {owned_accounts: {members: {user_id: {_eq: " ID    \
    "}}}}}, {member_scopes: {member: {user_id: {_eq: " ID "}}}}"

// Terms of a sessions bool_exp: the user's, or of an account they are a member of, or of a team
// granted to them.
#define KV_SESSIONS_REACHED(ID)                                                                  \
    "{user_id: {_eq: " ID "}}, {user: {owned_accounts: {members: {user_id: {_eq: " ID "}}}}},"   \
    " {session_teams: {team: {member_scopes: {member: {user_id: {_eq: " ID "}}}}}}"
