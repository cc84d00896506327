-- Codes the backend makes, and the remote procedures the app calls.
--
-- Codes draw on pgcrypto's random bytes over a 32-letter alphabet without the
-- look-alikes 0/O and 1/I (256 is a multiple of 32, so every letter is equally
-- likely). Staff codes read "XXXX-XXXX" as the sign-up form expects; family
-- and parent invite codes are 8 letters without a dash.

create function private.random_code(p_length integer) returns text
language plpgsql volatile
set search_path = ''
as $$
declare
    alphabet constant text := 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
    bytes bytea := extensions.gen_random_bytes(p_length);
    result text := '';
begin
    for i in 0 .. p_length - 1 loop
        result := result || substr(alphabet, (get_byte(bytes, i) % 32) + 1, 1);
    end loop;
    return result;
end
$$;

create function private.new_family_code() returns text
language plpgsql volatile
set search_path = ''
as $$
declare
    v_code text;
begin
    loop
        v_code := private.random_code(8);
        exit when not exists (select 1 from public.families f where f.invite_code = v_code);
    end loop;
    return v_code;
end
$$;

-- Debtor codes: the school's payment reference prefix and a running number.
create function private.new_debtor_code(p_school uuid) returns text
language plpgsql volatile
set search_path = ''
as $$
declare
    v_prefix text;
    v_number integer;
    v_code text;
begin
    select upper(coalesce(nullif(btrim(b.payment_reference_prefix), ''), 'SCH')) into v_prefix
    from public.billing_settings b where b.school_id = p_school;
    v_prefix := coalesce(v_prefix, 'SCH');
    select count(*) + 1 into v_number from public.families f where f.school_id = p_school;
    loop
        v_code := v_prefix || lpad(v_number::text, 4, '0');
        exit when not exists (select 1 from public.families f
                              where f.school_id = p_school and f.debtor_code = v_code);
        v_number := v_number + 1;
    end loop;
    return v_code;
end
$$;

create function private.families_fill_codes() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
    if new.invite_code is null then
        new.invite_code := private.new_family_code();
    end if;
    if new.debtor_code is null or btrim(new.debtor_code) = '' then
        new.debtor_code := private.new_debtor_code(new.school_id);
    end if;
    return new;
end
$$;

create trigger families_fill_codes before insert on public.families
    for each row execute function private.families_fill_codes();

-- The author's name travels with the announcement for readers that cannot
-- see the author's profile.
create function private.announcements_fill_author_name() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
    if new.created_by_name is null then
        select p.full_name into new.created_by_name from public.user_profiles p where p.id = new.created_by;
    end if;
    return new;
end
$$;

create trigger announcements_fill_author_name before insert on public.announcements
    for each row execute function private.announcements_fill_author_name();

-- A uuid argument sent as text; a malformed one is the caller's error (22P02).
create function private.to_uuid(p_text text) returns uuid
language sql immutable
set search_path = ''
as $$
    select nullif(btrim(p_text), '')::uuid
$$;

-- redeem_staff_invite_code(p_code) -> {"success": true} or
-- {"success": false, "error": text}. Refusals are answers, not errors.
create function public.redeem_staff_invite_code(p_code text) returns jsonb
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

-- generate_staff_invite_code(...) -> the new code, valid for 7 days.
create function public.generate_staff_invite_code(
    p_school_id text, p_role text, p_class_id text default null, p_invited_email text default null)
returns text
language plpgsql volatile security definer
set search_path = ''
as $$
declare
    v_school uuid := private.to_uuid(p_school_id);
    v_class uuid := private.to_uuid(p_class_id);
    v_code text;
begin
    if auth.uid() is null or v_school is null or not public.is_admin_like(v_school) then
        raise exception 'Only school administrators can create invite codes' using errcode = '42501';
    end if;
    if p_role is null or p_role not in ('admin', 'headmaster', 'teacher', 'temp_teacher') then
        raise exception 'Invalid role for an invite code: %', coalesce(p_role, 'null') using errcode = '22023';
    end if;
    if v_class is not null and not public.class_in_school(v_class, v_school) then
        raise exception 'The class does not belong to this school' using errcode = '22023';
    end if;

    loop
        v_code := private.random_code(4) || '-' || private.random_code(4);
        exit when not exists (select 1 from public.staff_invite_codes c where c.code = v_code);
    end loop;

    insert into public.staff_invite_codes (school_id, code, role, class_id, invited_email, expires_at, is_used, created_by)
    values (v_school, v_code, p_role, v_class, nullif(lower(btrim(p_invited_email)), ''),
            now() + interval '7 days', false, auth.uid());
    return v_code;
end
$$;

-- generate_invite_code() -> a parent invite code not yet in child_invite_codes;
-- the app inserts the row itself.
create function public.generate_invite_code() returns text
language plpgsql volatile security definer
set search_path = ''
as $$
declare
    v_code text;
begin
    if auth.uid() is null or not exists (select 1 from public.current_school_ids()) then
        raise exception 'Only school staff can create invite codes' using errcode = '42501';
    end if;
    loop
        v_code := private.random_code(8);
        exit when not exists (select 1 from public.child_invite_codes c where c.code = v_code);
    end loop;
    return v_code;
end
$$;

-- regenerate_family_code(p_family_id) -> the family's new code; the old one
-- stops working at once.
create function public.regenerate_family_code(p_family_id text) returns text
language plpgsql volatile security definer
set search_path = ''
as $$
declare
    v_family uuid := private.to_uuid(p_family_id);
    v_school uuid;
    v_code text;
begin
    select f.school_id into v_school from public.families f where f.id = v_family;
    if v_school is null or not public.is_admin_like(v_school) then
        raise exception 'Family not found' using errcode = 'P0002';
    end if;
    v_code := private.new_family_code();
    update public.families set invite_code = v_code where id = v_family;
    return v_code;
end
$$;

-- delete_parent_and_unlink(p_parent_record_id): removes the parent record and
-- the linked account's access to the family's children. A record that is
-- already gone is not an error.
create function public.delete_parent_and_unlink(p_parent_record_id text) returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
    v_record public.parent_records%rowtype;
begin
    select * into v_record from public.parent_records p where p.id = private.to_uuid(p_parent_record_id);
    if not found then
        return;
    end if;
    if not public.is_manager(v_record.school_id) then
        raise exception 'Only school administrators can remove parents' using errcode = '42501';
    end if;
    if v_record.user_id is not null then
        delete from public.child_guardian_links l
        using public.children c
        where l.child_id = c.id and c.family_id = v_record.family_id and l.user_id = v_record.user_id;
    end if;
    delete from public.parent_records where id = v_record.id;
end
$$;

revoke execute on function public.redeem_staff_invite_code(text),
    public.generate_staff_invite_code(text, text, text, text),
    public.generate_invite_code(),
    public.regenerate_family_code(text),
    public.delete_parent_and_unlink(text)
    from public, anon;
