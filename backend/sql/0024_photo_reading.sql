-- Who reads a photo, as the screens promise it: staff of the school; the
-- guardians of a child tagged on it; for a class photo, the guardians of the
-- class's children (the photo's class, else the classes of its tagged
-- children); for a photo an announcement carries, whoever reads that
-- announcement. Per-child copies are tagged with their one child and are no
-- class photos, so no other parent reaches them; an announcement opens only
-- untagged photos, so linking a child's copy to one exposes nothing.

create index announcements_photo_keys_idx on public.announcements using gin (photo_keys);

create function access.can_read_photo(p_photo uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.photos p
        where p.id = p_photo
          and (access.is_member(p.school_id)
               or access.is_guardian_of_photo(p.id)
               or (p.is_class_photo and access.has_active_role(p.school_id)
                   and exists (select 1 from public.classes c
                               where c.school_id = p.school_id
                                 and (c.id = p.class_id
                                      or (p.class_id is null
                                          and c.id in (select ch.class_id from public.photo_child_tags t
                                                       join public.children ch on ch.id = t.child_id
                                                       where t.photo_id = p.id)))
                                 and access.is_guardian_in_class(p.school_id, c.id)))
               or (not exists (select 1 from public.photo_child_tags t where t.photo_id = p.id)
                   and exists (select 1 from public.announcements a
                               where a.school_id = p.school_id
                                 and a.photo_keys @> jsonb_build_array(p.id::text)
                                 and access.has_active_role(a.school_id)
                                 and access.is_guardian_in_class(a.school_id, a.class_id)))))
$$;

drop policy photos_select on public.photos;
create policy photos_select on public.photos for select to authenticated
    using (access.can_read_photo(id));

revoke execute on function access.can_read_photo(uuid) from public, anon;
grant execute on function access.can_read_photo(uuid) to authenticated, service_role;
