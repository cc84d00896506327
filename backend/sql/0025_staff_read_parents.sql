-- Staff who may see a child may see who its parents and guardians are: the
-- child's family tab draws them for every role. Writing stays with the
-- managers, and the family row itself (its codes) with the administrators.

create function access.can_see_family(p_family uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.children c
        where c.family_id = p_family and access.can_access_class(c.school_id, c.class_id))
$$;

drop policy parent_records_select on public.parent_records;
create policy parent_records_select on public.parent_records for select to authenticated
    using (access.is_admin_like(school_id) or access.can_see_family(family_id));
