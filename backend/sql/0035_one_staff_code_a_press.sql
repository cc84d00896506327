-- A staff invite code is made once per press of its form.
--
-- The form sends an id it made when it opened. Sent again under that id
-- after its answer was lost, the procedure answers the code stored the first
-- time instead of storing a second one, brought to the role, class and
-- address of this press (nobody has seen that code yet). An id stored by
-- another account or school, or a code already used or revoked, is refused.
-- Called without an id, a new code is made as before.
--
-- A code carries the role its redemption grants, so it may name only a role
-- its maker could grant through the staff edit: the administrator rank only
-- by an administrator.

drop function public.generate_staff_invite_code(text, text, text, text);

create function public.generate_staff_invite_code(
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
    if p_role = 'admin' and not access.is_manager(v_school) then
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

    -- Stored by an earlier press of the same form.
    select * into v_stored from public.staff_invite_codes c where c.id = v_id for update;
    if v_stored.school_id is distinct from v_school or v_stored.created_by is distinct from auth.uid() then
        raise exception 'duplicate key value violates unique constraint "staff_invite_codes_pkey"'
            using errcode = '23505';
    end if;
    if v_stored.is_used then
        raise exception 'This invite code was already used or revoked' using errcode = '22023';
    end if;
    update public.staff_invite_codes
    set role = p_role, class_id = v_class, invited_email = v_email
    where id = v_id
      and (role, class_id, invited_email) is distinct from (p_role, v_class, v_email);
    return v_stored.code;
end
$$;

revoke execute on function public.generate_staff_invite_code(text, text, text, text, text) from public, anon;
