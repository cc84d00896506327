-- A rank is granted only by those who may grant it, on every path.
--
-- A staff invite code is a rank waiting to be taken: whoever holds its text
-- signs up with that rank. So its text reaches only those who may grant its
-- rank: an administrator's code (role admin) only the school's managers
-- (super_admin, admin), the other codes the administrator-like roles. The
-- rule of staff_invite_codes says so for every read of the table, a list,
-- an embed under schools or classes, an update (revoking), the code mailed
-- by send-staff-invite and the realtime check, which all read under it; the
-- audit trail's rows of an administrator's code (its text in new_data and
-- old_data) follow the same rule. Rows stored before are held to it too.
--
-- A code grants its rank only while its maker may grant that rank: redeeming
-- one whose maker no longer may (an administrator since made headmaster or
-- gone, or a code a headmaster made before 0035) is refused as an invalid
-- code. Codes made without a maker (the service role's work) are redeemed as
-- before.
--
-- A stored code never changes its rank: pressed again under the same id
-- with the same role, class and address, generate_staff_invite_code answers
-- the stored code; with other values it is refused and the stored code stays
-- as it was (the form makes a new id for other values: a new intent).

-- Whether the account may grant the role in the school: an administrator's
-- rank by a manager, the other staff ranks by the administrator-like roles.
-- Beside the access checks, out of the schema the REST interface serves.
create function access.may_grant_role(p_user uuid, p_school uuid, p_role text) returns boolean
language sql stable security definer
set search_path = ''
as $$
    select p_role in ('admin', 'headmaster', 'teacher', 'temp_teacher')
       and exists (select 1 from public.user_roles r
                   where r.user_id = p_user and r.school_id = p_school and r.is_active
                     and r.role = any (case when p_role = 'admin' then array['super_admin', 'admin']
                                            else array['super_admin', 'admin', 'headmaster'] end))
$$;

revoke execute on function access.may_grant_role(uuid, uuid, text) from public, anon;
grant execute on function access.may_grant_role(uuid, uuid, text) to authenticated, service_role;

-- invite codes: read and revoked by those who may grant their rank ----------------
drop policy staff_invite_codes_select on public.staff_invite_codes;
create policy staff_invite_codes_select on public.staff_invite_codes for select to authenticated
    using (school_id in (select access.admin_like_school_ids())
           and (role <> 'admin' or school_id in (select access.manager_school_ids())));

drop policy staff_invite_codes_update on public.staff_invite_codes;
create policy staff_invite_codes_update on public.staff_invite_codes for update to authenticated
    using (school_id in (select access.admin_like_school_ids())
           and (role <> 'admin' or school_id in (select access.manager_school_ids())))
    with check (school_id in (select access.admin_like_school_ids())
                and (role <> 'admin' or school_id in (select access.manager_school_ids()))
                and is_used);

-- the audit trail: an administrator's code, before or after the change, only to managers
drop policy audit_log_select on public.audit_log;
create policy audit_log_select on public.audit_log for select to authenticated
    using (school_id in (select access.admin_like_school_ids())
           and (table_name <> 'staff_invite_codes'
                or school_id in (select access.manager_school_ids())
                or not (coalesce(new_data ->> 'role', '') = 'admin' or coalesce(old_data ->> 'role', '') = 'admin')));

-- redemption: the maker must still be able to grant the rank --------------------
create or replace function public.redeem_staff_invite_code(p_code text) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
    v_user uuid := auth.uid();
    v_email text;
    v_meta jsonb;
    v_invite public.staff_invite_codes%rowtype;
begin
    if v_user is null then
        return jsonb_build_object('success', false, 'error', 'You must be signed in to use an invite code');
    end if;
    select u.email, u.raw_user_meta_data into v_email, v_meta from auth.users u where u.id = v_user;
    if v_email is null then
        return jsonb_build_object('success', false, 'error', 'You must be signed in to use an invite code');
    end if;

    select * into v_invite from public.staff_invite_codes c
    where c.code = upper(btrim(coalesce(p_code, '')))
    for update;
    if not found or v_invite.is_used then
        return jsonb_build_object('success', false, 'error', 'Invalid invite code');
    end if;
    -- Its maker no longer grants that rank (or never could): no rank is
    -- granted by anyone who may not grant it. Told as any unknown code.
    if v_invite.created_by is not null
       and not access.may_grant_role(v_invite.created_by, v_invite.school_id, v_invite.role) then
        return jsonb_build_object('success', false, 'error', 'Invalid invite code');
    end if;
    if v_invite.expires_at is not null and v_invite.expires_at <= now() then
        return jsonb_build_object('success', false, 'error', 'This invite code has expired');
    end if;
    if v_invite.invited_email is not null and btrim(v_invite.invited_email) <> ''
       and lower(btrim(v_invite.invited_email)) <> lower(v_email) then
        return jsonb_build_object('success', false, 'error', 'This invite code was issued for a different email address');
    end if;

    -- The role row points at the profile; make sure it exists.
    insert into public.user_profiles (id, full_name, preferred_language)
    values (v_user,
            coalesce(nullif(btrim(v_meta ->> 'full_name'), ''), nullif(btrim(v_meta ->> 'name'), ''),
                     nullif(split_part(v_email, '@', 1), ''), 'User'),
            'en')
    on conflict (id) do nothing;

    if not exists (select 1 from public.user_roles r
                   where r.user_id = v_user and r.school_id = v_invite.school_id and r.role = v_invite.role
                     and r.class_id is not distinct from v_invite.class_id and r.is_active) then
        insert into public.user_roles (user_id, school_id, role, class_id, is_active)
        values (v_user, v_invite.school_id, v_invite.role, v_invite.class_id, true);
    end if;

    update public.staff_invite_codes
    set is_used = true, used_by = v_user, used_at = now()
    where id = v_invite.id;

    return jsonb_build_object('success', true);
end
$$;

-- making a code: a stored code is answered only to the same request ------------
create or replace function public.generate_staff_invite_code(
    p_school_id text, p_role text, p_class_id text default null, p_invited_email text default null,
    p_code_id text default null)
returns text
language plpgsql volatile security definer
set search_path = ''
as $$
declare
    v_school uuid := private.to_uuid(p_school_id);
    v_class uuid := private.to_uuid(p_class_id);
    v_id uuid := coalesce(private.to_uuid(p_code_id), gen_random_uuid());
    v_email text := nullif(lower(btrim(p_invited_email)), '');
    v_stored public.staff_invite_codes%rowtype;
    v_code text;
begin
    if auth.uid() is null or v_school is null or not access.is_admin_like(v_school) then
        raise exception 'Only school administrators can create invite codes' using errcode = '42501';
    end if;
    if p_role is null or p_role not in ('admin', 'headmaster', 'teacher', 'temp_teacher') then
        raise exception 'Invalid role for an invite code: %', coalesce(p_role, 'null') using errcode = '22023';
    end if;
    if not access.may_grant_role(auth.uid(), v_school, p_role) then
        raise exception 'Only administrators make administrators' using errcode = '42501';
    end if;
    if v_class is not null and not access.class_in_school(v_class, v_school) then
        raise exception 'The class does not belong to this school' using errcode = '22023';
    end if;

    loop
        v_code := private.random_code(4) || '-' || private.random_code(4);
        exit when not exists (select 1 from public.staff_invite_codes c where c.code = v_code);
    end loop;

    insert into public.staff_invite_codes
        (id, school_id, code, role, class_id, invited_email, expires_at, is_used, created_by)
    values (v_id, v_school, v_code, p_role, v_class, v_email, now() + interval '7 days', false, auth.uid())
    on conflict (id) do nothing
    returning code into v_code;
    if found then
        return v_code;
    end if;

    -- Stored by an earlier press of the same form: the same request only.
    select * into v_stored from public.staff_invite_codes c where c.id = v_id for update;
    if v_stored.school_id is distinct from v_school or v_stored.created_by is distinct from auth.uid() then
        raise exception 'duplicate key value violates unique constraint "staff_invite_codes_pkey"'
            using errcode = '23505';
    end if;
    if v_stored.is_used then
        raise exception 'This invite code was already used or revoked' using errcode = '22023';
    end if;
    -- The code may be handed out already: its rank, class and address stay.
    if (v_stored.role, v_stored.class_id, v_stored.invited_email) is distinct from (p_role, v_class, v_email) then
        raise exception 'An invite code with another role, class or address was made under this id; it is not changed'
            using errcode = '22023',
                  hint = 'Other values are a new code: send them under a new id.';
    end if;
    return v_stored.code;
end
$$;
